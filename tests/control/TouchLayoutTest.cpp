// The shipped touch layout on a 6-inch phone in landscape, at a phone's 2400x1080 and at
// 1280x720: every control at least 9 mm across, on the screen, clear of the others and
// within a thumb's reach of a lower corner, with its label on a dark fill.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/input/Joystick.h"
#include "platform/input/TouchButton.h"
#include "platform/scene/World.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiText.h"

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
