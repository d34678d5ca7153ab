// The on-screen stick, touch pad and buttons, driven by touches and by the mouse through
// the interface's event system, as they feed the named axes and buttons.
#include <gtest/gtest.h>

#include "platform/input/Input.h"
#include "platform/input/Joystick.h"
#include "platform/input/ScriptedInput.h"
#include "platform/input/TouchButton.h"
#include "platform/input/TouchPad.h"
#include "platform/scene/World.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiText.h"
#include "support/LogCapture.h"

namespace {

// With a constant pixel size on an 800x600 screen one canvas unit is one pixel, so expected values
// can be worked out from the touch positions. Screen y grows downwards while canvas y grows
// upwards, which is why signs flip between the two.
class TouchControlsTest : public ::testing::Test {
protected:
    TouchControlsTest() : script(world), input(Input::StateOf(world)) {
        world.MakeCurrent();
        world.screen().width = 800;
        world.screen().height = 600;
        canvas = world.CreateObject("Canvas")->AddComponent<Canvas>();
        canvas->scaleMode = CanvasScaleMode::ConstantPixelSize;
    }

    // A 200x200 control in the lower left corner (screen x 0-200, y 400-600).
    template <class T>
    T* Control(const char* name, Vector2 anchor = {0, 0}, Vector2 position = {0, 0}) {
        GameObject* o = world.CreateObject(name, &canvas->transform());
        auto* rt = o->AddComponent<RectTransform>();
        // Using one point for both anchors and the pivot puts the control flush into that corner:
        // {1, 0} covers x 600-800 and y 400-600.
        rt->anchorMin = rt->anchorMax = rt->pivot = anchor;
        rt->anchoredPosition = position;
        rt->sizeDelta = {200, 200};
        return o->AddComponent<T>();
    }

    World world;
    ScriptedInput script;
    InputState& input;
    Canvas* canvas = nullptr;
};

}  // namespace

TEST_F(TouchControlsTest, JoystickOutputFollowsTheFinger) {
    auto* stick = Control<Joystick>("Stick");
    script.TouchDown(0, {100, 500});  // the centre
    world.Advance(0.02f);
    EXPECT_TRUE(stick->held());
    struct Case {
        Vector2 finger;
        float horizontal, vertical;
    };
    const Case cases[] = {
        {{150, 500}, 0.5f, 0.0f},        // half the radius to the right
        {{100, 400}, 0.0f, 1.0f},        // the top edge: up reads positive
        {{400, 500}, 1.0f, 0.0f},        // far outside: limited to 1
        {{200, 600}, 0.7071f, -0.7071f}, // diagonal, limited in length
        {{105, 500}, 0.0f, 0.0f},        // inside the dead zone
    };
    for (const Case& c : cases) {
        script.TouchMove(0, c.finger);
        world.Advance(0.02f);
        EXPECT_NEAR(Input::GetAxis("Horizontal"), c.horizontal, 1e-3f) << c.finger.x << "," << c.finger.y;
        EXPECT_NEAR(Input::GetAxis("Vertical"), c.vertical, 1e-3f) << c.finger.x << "," << c.finger.y;
    }
    // The last case left the axis at zero, so the stick is pushed out again to make the return to
    // zero on release a real change.
    script.TouchMove(0, {150, 500});
    world.Advance(0.02f);
    script.TouchUp(0, {150, 500});
    world.Advance(0.02f);
    EXPECT_FALSE(stick->held());
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f);
}

// The finger ends 30 right of and 40 above the centre, which is 50 units away and inside the
// radius, so the knob follows it without being limited.
TEST_F(TouchControlsTest, JoystickMovesItsKnob) {
    auto* stick = Control<Joystick>("Stick");
    GameObject* knob = world.CreateObject("Knob", &stick->transform());
    stick->knob = knob->AddComponent<RectTransform>();
    script.TouchDown(0, {100, 500});
    world.Advance(0.02f);
    script.TouchMove(0, {130, 460});
    world.Advance(0.02f);
    EXPECT_NEAR(stick->knob->anchoredPosition.x, 30.0f, 1e-4f);
    EXPECT_NEAR(stick->knob->anchoredPosition.y, 40.0f, 1e-4f);
}

// No touch is involved: the pressed mouse takes the finger's part. It is dragged 50 pixels below
// the centre, which reads as -0.5, and releasing it returns the axis to zero.
TEST_F(TouchControlsTest, MouseDrivesTheStickOnADesktop) {
    Control<Joystick>("Stick");
    script.MoveMouse({100, 500});
    script.PressMouse(0);
    world.Advance(0.02f);
    script.MoveMouse({100, 550});
    world.Advance(0.02f);
    EXPECT_NEAR(Input::GetAxis("Vertical"), -0.5f, 1e-4f);
    script.ReleaseMouse(0);
    world.Advance(0.02f);
    EXPECT_EQ(Input::GetAxis("Vertical"), 0.0f);
}

// Each finger keeps working the control it went down on. The stick reports a position and holds
// 1.0 while its finger rests at the edge; the pad reports movement, (20, 10) for one frame, and
// falls to zero when its finger rests.
TEST_F(TouchControlsTest, TwoFingersWorkTwoControls) {
    Control<Joystick>("Stick");
    auto* pad = Control<TouchPad>("Pad", {1, 0});  // lower right: x 600-800
    // With a name set, touching the pad also holds that button, so one finger can look and fire
    // together.
    pad->buttonName = "Touch Fire1";
    script.TouchDown(0, {100, 500});
    script.TouchDown(1, {700, 500});
    world.Advance(0.02f);
    EXPECT_TRUE(Input::GetButtonDown("Touch Fire1"));
    script.TouchMove(0, {200, 500});
    script.TouchMove(1, {720, 490});
    world.Advance(0.02f);
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 1.0f, 1e-4f);
    EXPECT_NEAR(Input::GetAxis("Touch X"), 20.0f, 1e-4f) << "this frame's movement in canvas units";
    EXPECT_NEAR(Input::GetAxis("Touch Y"), 10.0f, 1e-4f) << "up reads positive";
    world.Advance(0.02f);
    EXPECT_EQ(Input::GetAxis("Touch X"), 0.0f) << "no movement, no look input";
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 1.0f, 1e-4f) << "the stick holds its position";
    script.TouchUp(1, {720, 490});
    world.Advance(0.02f);
    EXPECT_TRUE(Input::GetButtonUp("Touch Fire1"));
}

// The button belongs to the finger that pressed it, not to the area under it: only lifting that
// finger releases Jump, wherever it is by then.
TEST_F(TouchControlsTest, TouchButtonHoldsItsNamedButton) {
    Control<TouchButton>("JumpButton", {1, 1});  // upper right: x 600-800, y 0-200
    script.TouchDown(2, {700, 100});
    world.Advance(0.02f);
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
    script.TouchMove(2, {300, 300});  // sliding off keeps it held
    world.Advance(0.02f);
    EXPECT_TRUE(Input::GetButton("Jump"));
    script.TouchUp(2, {300, 300});
    world.Advance(0.02f);
    EXPECT_TRUE(Input::GetButtonUp("Jump"));
    EXPECT_FALSE(Input::GetButton("Jump"));
}

// Unlocked, this drag from the centre to the right edge would read 1.0, as the mouse works the
// stick in the desktop test. While the pointer is locked the press must not reach the control.
TEST_F(TouchControlsTest, LockedPointerDoesNotOperateControls) {
    Control<Joystick>("Stick");
    Input::SetPointerLocked(true);
    script.MoveMouse({100, 500});
    script.PressMouse(0);
    world.Advance(0.02f);
    script.MoveMouse({200, 500});
    world.Advance(0.02f);
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f);
}
