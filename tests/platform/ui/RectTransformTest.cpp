// Anchors, pivots, anchored positions and sizes place rectangles where layouts expect them,
// on screens of several sizes, through the canvas scaler.
#include <gtest/gtest.h>

#include "platform/scene/World.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

namespace {

// One row of the placement table: the screen and scaler settings, the element's layout values and
// the rectangle they must give.
struct Placement {
    const char* what;
    int screenW, screenH;
    CanvasScaleMode mode;
    float match;
    // Layout values have y pointing up, so anchor {0, 1} is the top-left corner and a negative
    // position.y moves the element down.
    Vector2 anchorMin, anchorMax, pivot, position, sizeDelta;
    UiRect expected;  // screen pixels, top-left origin
};

class RectPlacement : public ::testing::TestWithParam<Placement> {};

}  // namespace

TEST_P(RectPlacement, LandsOnScreen) {
    const Placement& c = GetParam();
    World world;
    world.screen().width = c.screenW;
    world.screen().height = c.screenH;
    auto* canvas = world.CreateObject("Canvas")->AddComponent<Canvas>();
    canvas->scaleMode = c.mode;
    // The reference size matters to the ScaleWithScreenSize rows only; the ConstantPixelSize rows
    // expect their sizes unscaled.
    canvas->referenceResolution = {1280, 720};
    canvas->matchWidthOrHeight = c.match;
    GameObject* element = world.CreateObject("Element", &canvas->transform());
    auto* rt = element->AddComponent<RectTransform>();
    rt->anchorMin = c.anchorMin;
    rt->anchorMax = c.anchorMax;
    rt->pivot = c.pivot;
    rt->anchoredPosition = c.position;
    rt->sizeDelta = c.sizeDelta;
    const UiRect r = rt->ScreenRect();
    // The tolerance is needed because some rows scale by factors that floats cannot hold exactly,
    // such as the square root of 2.
    EXPECT_NEAR(r.x, c.expected.x, 1e-3f) << c.what;
    EXPECT_NEAR(r.y, c.expected.y, 1e-3f) << c.what;
    EXPECT_NEAR(r.width, c.expected.width, 1e-3f) << c.what;
    EXPECT_NEAR(r.height, c.expected.height, 1e-3f) << c.what;
}

constexpr auto kPixels = CanvasScaleMode::ConstantPixelSize;
constexpr auto kScaled = CanvasScaleMode::ScaleWithScreenSize;

// Anchors that coincide make sizeDelta the size itself; anchors that are apart add it to their
// span, so the margin row gives 800 - 20 = 780 by 600 - 20 = 580. With match 0 the scale is the
// width ratio: 1920 / 1280 = 1.5 turns 100x50 into 150x75, centred at x 960 - 75 = 885. With match
// 1 it is the height ratio. Match 0.5 on 2560x720 blends 2 and 1 into sqrt(2), hence 141.4214.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectPlacement,
    ::testing::Values(
        Placement{"centred", 800, 600, kPixels, 0, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50},
                  {350, 275, 100, 50}},
        Placement{"top-left corner, offset right and down", 800, 600, kPixels, 0, {0, 1}, {0, 1}, {0, 1}, {10, -20},
                  {100, 50}, {10, 20, 100, 50}},
        Placement{"bottom-right corner", 800, 600, kPixels, 0, {1, 0}, {1, 0}, {1, 0}, {-5, 5}, {100, 50},
                  {695, 545, 100, 50}},
        Placement{"stretched with a margin", 800, 600, kPixels, 0, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20},
                  {10, 10, 780, 580}},
        Placement{"top bar", 1024, 768, kPixels, 0, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 40}, {0, 0, 1024, 40}},
        Placement{"pivot off the anchor", 800, 600, kPixels, 0, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 50},
                  {400, 250, 100, 50}},
        Placement{"scaled up with the width", 1920, 1080, kScaled, 0, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                  {100, 50}, {885, 502.5f, 150, 75}},
        Placement{"narrow screen matched on width", 640, 720, kScaled, 0, {0, 1}, {0, 1}, {0, 1}, {20, -20}, {100, 100},
                  {10, 10, 50, 50}},
        Placement{"narrow screen matched on height", 640, 720, kScaled, 1, {0, 1}, {0, 1}, {0, 1}, {20, -20},
                  {100, 100}, {20, 20, 100, 100}},
        Placement{"half-way match blends geometrically", 2560, 720, kScaled, 0.5f, {0, 0}, {0, 0}, {0, 0}, {0, 0},
                  {100, 100}, {0, 720 - 141.4214f, 141.4214f, 141.4214f}},
        Placement{"phone in portrait, stretched panel", 720, 1280, kScaled, 0, {0, 0}, {1, 0.5f}, {0.5f, 0}, {0, 0},
                  {0, 0}, {0, 640, 720, 640}}));

TEST(RectTransformTest, ChildrenPlaceInsideTheirParent) {
    World world;
    world.screen().width = 800;
    world.screen().height = 600;
    auto* canvas = world.CreateObject("Canvas")->AddComponent<Canvas>();
    canvas->scaleMode = CanvasScaleMode::ConstantPixelSize;
    GameObject* panel = world.CreateObject("Panel", &canvas->transform());
    auto* p = panel->AddComponent<RectTransform>();
    // Anchors, pivot and position are left at their defaults, and the numbers below hold only
    // while those defaults centre the panel.
    p->sizeDelta = {200, 200};  // centred: x 300-500, y 200-400
    GameObject* corner = world.CreateObject("Corner", &panel->transform());
    auto* c = corner->AddComponent<RectTransform>();
    c->anchorMin = c->anchorMax = c->pivot = {1, 1};
    c->sizeDelta = {50, 20};
    // The child's top-right corner sits on the panel's, at (500, 200), so its left edge is 500 -
    // 50 = 450.
    EXPECT_EQ(c->ScreenRect(), (UiRect{450, 200, 50, 20}));

    // An object without a RectTransform fills its parent.
    GameObject* plain = world.CreateObject("Plain", &panel->transform());
    EXPECT_EQ(RectTransform::ScreenRectOf(*plain), (UiRect{300, 200, 200, 200}));

    // The parent's scale scales the child about the parent's pivot.
    panel->transform().SetLocalScale({2, 2, 1});
    // The pivot stays at (400, 300) while 200 becomes 400, so the left edge is 400 - 200 = 200 and
    // the top 300 - 200 = 100.
    EXPECT_EQ(p->ScreenRect(), (UiRect{200, 100, 400, 400}));
    EXPECT_EQ(c->ScreenRect(), (UiRect{500, 100, 100, 40}));

    // SetSize keeps the anchors and changes the size they give.
    c->anchorMin = {0, 0};
    c->anchorMax = {1, 0};
    c->SetSize({150, 30});
    // The anchors now span the panel's width of 200, so a width of 150 needs 150 - 200 = -50.
    // Vertically they coincide, so 30 is stored as it is. The panel's scale of 2 plays no part in
    // either number.
    EXPECT_EQ(c->sizeDelta, Vector2(-50, 30));
    EXPECT_EQ(c->rectSize(), Vector2(150, 30));
}
