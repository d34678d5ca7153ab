// The shipped touch layout on a 6-inch phone in landscape, at a phone's 2400x1080 and at
// 1280x720: every control at least 9 mm across, on the screen, clear of the others and
// within a thumb's reach of a lower corner, with its label on a dark fill.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/MobileController.h"
#include "platform/input/Input.h"
#include "platform/input/Joystick.h"
#include "platform/input/ScriptedInput.h"
#include "platform/input/TouchButton.h"
#include "platform/input/TouchPad.h"
#include "platform/scene/World.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiText.h"
#include "support/LogCapture.h"

namespace {

constexpr float kDiagonalInches = 6.0f;
constexpr float kMinimumMillimetres = 9.0f;
constexpr float kThumbReachMillimetres = 75.0f;

struct PhoneScreen {
    int width, height;
};

bool IsControl(const GameObject& o) {
    return o.GetComponent<TouchButton>() || o.GetComponent<UiButton>() || o.GetComponent<Joystick>();
}

}  // namespace

TEST(TouchLayout, FitsASixInchPhoneInLandscape) {
    for (const PhoneScreen s : {PhoneScreen{2400, 1080}, PhoneScreen{1280, 720}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        World world;
        world.MakeCurrent();
        world.screen().width = s.width;
        world.screen().height = s.height;
        const float pixelsPerMm = std::hypot(float(s.width), float(s.height)) / (kDiagonalInches * 25.4f);
        GameObject* root = world.Instantiate("ui/TouchControls");
        ASSERT_NE(root, nullptr);
        world.Advance(0.02f);

        std::vector<std::pair<std::string, UiRect>> controls;
        for (Transform* child : root->transform().children())
            if (IsControl(child->gameObject()))
                controls.emplace_back(child->gameObject().name(), RectTransform::ScreenRectOf(child->gameObject()));
        ASSERT_GE(controls.size(), 10u) << "stick, fire, aim, jump, crouch, reload, use, view, map, inventory";

        for (size_t i = 0; i < controls.size(); ++i) {
            const auto& [name, r] = controls[i];
            SCOPED_TRACE(name);
            EXPECT_GE(std::min(r.width, r.height) / pixelsPerMm, kMinimumMillimetres);
            EXPECT_GE(r.x, 0.0f);
            EXPECT_GE(r.y, 0.0f);
            EXPECT_LE(r.xMax(), float(s.width));
            EXPECT_LE(r.yMax(), float(s.height));
            // From the nearer lower corner (pixels, y downwards).
            const Vector2 c = r.center();
            const float dx = std::min(c.x, float(s.width) - c.x);
            const float dy = float(s.height) - c.y;
            EXPECT_LE(std::hypot(dx, dy) / pixelsPerMm, kThumbReachMillimetres) << "within a thumb's reach";
            for (size_t j = i + 1; j < controls.size(); ++j) {
                const UiRect overlap = r.Intersect(controls[j].second);
                EXPECT_EQ(overlap.width * overlap.height, 0.0f) << "overlaps " << controls[j].first;
            }
        }
    }
}

TEST(TouchLayout, LabelsSitOnADarkFillInsideALightRing) {
    World world;
    world.MakeCurrent();
    GameObject* root = world.Instantiate("ui/TouchControls");
    ASSERT_NE(root, nullptr);
    int labelled = 0;
    for (Transform* child : root->transform().children()) {
        GameObject& control = child->gameObject();
        if (!control.GetComponent<TouchButton>() && !control.GetComponent<UiButton>()) continue;
        SCOPED_TRACE(control.name());
        const auto* ring = control.GetComponent<UiImage>();
        const Transform* fill = control.transform().Find("Fill");
        const auto* label = control.GetComponentInChildren<UiText>();
        ASSERT_TRUE(ring && fill && label);
        const auto* fillImage = fill->gameObject().GetComponent<UiImage>();
        ASSERT_NE(fillImage, nullptr);
        // A light ring shows on dark ground, the dark fill under white text on light ground.
        EXPECT_GT(ring->color.a, 0.7f);
        EXPECT_GT(std::min({ring->color.r, ring->color.g, ring->color.b}), 0.8f);
        EXPECT_GE(fillImage->color.a, 0.55f);
        EXPECT_LT(0.3f * fillImage->color.r + 0.6f * fillImage->color.g + 0.1f * fillImage->color.b, 0.25f);
        EXPECT_GT(std::min({label->color.r, label->color.g, label->color.b}), 0.9f);
        EXPECT_GE(label->fontSize, 20.0f);
        ++labelled;
    }
    EXPECT_GE(labelled, 9);
}

// The shipped template (it carries the game's touch front end, so it is tested here rather
// than with the platform's controls) feeds the named axes and buttons.
TEST(TouchLayout, ShippedTemplateFeedsTheNamedAxesAndButtons) {
    LogCapture log;
    World world;
    world.MakeCurrent();
    ScriptedInput script(world);
    world.screen().width = 1280;
    world.screen().height = 720;
    GameObject* controls = world.Instantiate("ui/TouchControls");
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(log.Count(LogKind::Error), 0);
    // Without a playing character the front end hides its controls; here only the layout's
    // own controls are under test.
    auto* front = controls->GetComponent<MobileController>();
    ASSERT_NE(front, nullptr);
    front->SetEnabled(false);
    Transform* knob = controls->transform().Find("MoveStick/Knob");
    ASSERT_NE(knob, nullptr);
    EXPECT_NE(knob->gameObject().GetComponent<UiImage>(), nullptr);
    auto* jump = controls->transform().Find("JumpButton/Label");
    ASSERT_NE(jump, nullptr);
    ASSERT_NE(jump->gameObject().GetComponent<UiText>(), nullptr);
    EXPECT_EQ(jump->gameObject().GetComponent<UiText>()->text, "JUMP");
    // The stick: 270 units square, 50 from the lower left corner (one unit is one pixel here);
    // its centre is at (185, 535) and its radius 135.
    script.TouchDown(0, {185, 535});
    script.TouchDown(1, {900, 300});  // the look pad
    world.Advance(0.02f);
    script.TouchMove(0, {185 + 135, 535});
    script.TouchMove(1, {930, 300});
    world.Advance(0.02f);
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 1.0f, 1e-4f);
    EXPECT_NEAR(Input::GetAxis("Touch X"), 3.0f, 1e-4f) << "30 units at the template's sensitivity 0.1";
    script.TouchDown(2, {1280 - 60 - 65, 720 - 260 - 65});  // the jump button
    world.Advance(0.02f);
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
    EXPECT_FALSE(Input::GetButton("Touch Fire1"));
}

// A layout carrying absurd values: each is clamped at start with one error naming it, so no
// control shrinks below a thumb or grows over the screen and the look never runs away.
TEST(TouchLayout, AbsurdLayoutValuesAreClampedWithOneErrorEach) {
    LogCapture log;
    World world;
    world.MakeCurrent();
    world.screen().width = 1280;
    world.screen().height = 720;
    GameObject* controls = world.Instantiate("ui/TouchControls");
    ASSERT_NE(controls, nullptr);
    auto* front = controls->GetComponent<MobileController>();
    auto* fire = controls->transform().Find("FireButton")->gameObject().GetComponent<RectTransform>();
    auto* view = controls->transform().Find("ViewButton")->gameObject().GetComponent<RectTransform>();
    auto* pad = controls->transform().Find("LookPad")->gameObject().GetComponent<TouchPad>();
    ASSERT_TRUE(front && fire && view && pad);
    front->AimSensitivity = 1e20f;
    fire->sizeDelta = Vector2(std::nanf(""), 5000.0f);
    view->sizeDelta = Vector2(2.0f, -40.0f);
    pad->sensitivity = -INFINITY;
    world.Advance(0.02f);
    world.Advance(0.02f);
    EXPECT_EQ(front->AimSensitivity, MobileController::kMaxSensitivity);
    EXPECT_EQ(fire->sizeDelta, Vector2(MobileController::kMinTouchSize, MobileController::kMaxTouchSize));
    EXPECT_EQ(view->sizeDelta, Vector2(MobileController::kMinTouchSize));
    EXPECT_EQ(pad->sensitivity, 0.1f);
    EXPECT_EQ(log.Count(LogKind::Error), 6);
    for (const char* field : {"MobileController.AimSensitivity", "FireButton.sizeDelta.x", "FireButton.sizeDelta.y",
                              "ViewButton.sizeDelta.x", "ViewButton.sizeDelta.y", "LookPad.TouchPad.sensitivity"})
        EXPECT_EQ(log.Count(LogKind::Error, field), 1) << field;
    EXPECT_EQ(log.Count(LogKind::Error, "LookPad.sizeDelta"), 0) << "a stretched control keeps its size";
}
