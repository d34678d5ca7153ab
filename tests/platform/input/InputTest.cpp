// Input state: edges for exactly one frame, axis smoothing on the manual clock, devices
// mapped onto named axes and buttons, touches, and the bindings file.
#include <gtest/gtest.h>

#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "platform/scene/World.h"
#include "support/LogCapture.h"

namespace {

// The world is declared first because the script and the input state are both built from it, and
// members are initialised in the order of declaration.
class InputTest : public ::testing::Test {
protected:
    // Making the world current lets the static Input:: calls in EdgeProbe reach the same state
    // that the tests read through input.
    InputTest() : script(world), input(Input::StateOf(world)) { world.MakeCurrent(); }
    // Scripted changes take effect only when a frame is advanced, so a test sets its input first
    // and then calls this.
    void Frame(float seconds = 0.1f) { world.Advance(seconds); }

    World world;
    ScriptedInput script;
    InputState& input;
};

// What a component sees in Update, frame by frame.
class EdgeProbe : public Component {
public:
    // One entry for each Update, so the index is the frame number; an empty entry is a frame in
    // which nothing was held or changed.
    std::vector<std::string> seen;

protected:
    void Update() override {
        std::string s;
        if (Input::GetKeyDown(KeyCode::Space)) s += "down ";
        if (Input::GetKey(KeyCode::Space)) s += "held ";
        if (Input::GetKeyUp(KeyCode::Space)) s += "up ";
        if (Input::GetButtonDown("Jump")) s += "jump-down ";
        if (Input::GetButtonUp("Jump")) s += "jump-up ";
        seen.push_back(s);
    }
};

}  // namespace

// Six frames give six entries. The press shows as down and held together in frame one, then as
// held alone, and the release shows as up without held. The tap in frame five has both edges but
// no held, since the key is already up when the frame looks at it. Jump follows Space through its
// binding, with edges in the same frames.
TEST_F(InputTest, KeyAndButtonEdgesLastExactlyOneFrame) {
    auto* probe = world.CreateObject("Probe")->AddComponent<EdgeProbe>();
    script.PressKey(KeyCode::Space);
    Frame();
    Frame();
    script.ReleaseKey(KeyCode::Space);
    Frame();
    Frame();
    script.TapKey(KeyCode::Space);  // pressed and released between two frames
    Frame();
    Frame();
    const std::vector<std::string> expected = {"down held jump-down ", "held ", "up jump-up ", "",
                                               "down up jump-down jump-up ", ""};
    EXPECT_EQ(probe->seen, expected);
}

// A button set by name, without a device behind it, goes through the same frame step as a key:
// down for one frame, held until released, then up for one frame.
TEST_F(InputTest, ScriptedButtonsHaveEdgesLikeDevices) {
    script.PressButton("Fire1");
    EXPECT_FALSE(input.ButtonDown("Fire1")) << "set between frames: the edge belongs to the next frame";
    Frame();
    EXPECT_TRUE(input.ButtonDown("Fire1"));
    EXPECT_TRUE(input.Button("Fire1"));
    Frame();
    EXPECT_FALSE(input.ButtonDown("Fire1"));
    EXPECT_TRUE(input.Button("Fire1"));
    script.ReleaseButton("Fire1");
    Frame();
    EXPECT_TRUE(input.ButtonUp("Fire1"));
    Frame();
    EXPECT_FALSE(input.ButtonUp("Fire1"));
}

// A named button is held while at least one of its bindings is held, and its edges come from that
// combined state. Letting go of the mouse while the key is down changes nothing in it, so no up
// may appear.
TEST_F(InputTest, ButtonHeldThroughAnotherBindingReportsNoUp) {
    script.PressMouse(0);         // Fire1
    script.PressKey(KeyCode::LeftControl);  // Fire1 too
    Frame();
    script.ReleaseMouse(0);
    Frame();
    EXPECT_TRUE(input.Button("Fire1"));
    EXPECT_FALSE(input.ButtonUp("Fire1")) << "still held by the key";
}

// Each frame moves the value by 3 * 0.1 = 0.3. Rising, the fourth step would reach 1.2 and is
// limited to 1; falling, the fourth would reach -0.2 and stops at 0. The raw axis skips the
// smoothing and shows the key's state at once.
TEST_F(InputTest, DigitalAxisMovesAtSensitivityAndFallsAtGravity) {
    // "Horizontal": sensitivity 3 and gravity 3 per second; frames of 0.1 s.
    const std::vector<float> rising = {0.3f, 0.6f, 0.9f, 1.0f, 1.0f};
    const std::vector<float> falling = {0.7f, 0.4f, 0.1f, 0.0f};
    script.PressKey(KeyCode::D);
    for (float v : rising) {
        Frame();
        EXPECT_NEAR(input.Axis("Horizontal"), v, 1e-5f);
        EXPECT_EQ(input.AxisRaw("Horizontal"), 1.0f);
    }
    script.ReleaseKey(KeyCode::D);
    for (float v : falling) {
        Frame();
        EXPECT_NEAR(input.Axis("Horizontal"), v, 1e-5f);
        EXPECT_EQ(input.AxisRaw("Horizontal"), 0.0f);
    }
}

TEST_F(InputTest, ReversingADigitalAxisSnapsThroughZero) {
    script.PressKey(KeyCode::D);
    // Five frames bring the axis to its full 1.0, so the snap starts from the far end.
    for (int i = 0; i < 5; ++i) Frame();
    script.ReleaseKey(KeyCode::D);
    script.PressKey(KeyCode::A);
    // Release and opposite press fall into the same frame. Without the snap the axis would read
    // 1.0 - 0.3 = 0.7 here.
    Frame();
    EXPECT_NEAR(input.Axis("Horizontal"), -0.3f, 1e-5f) << "snaps to 0 first, then moves towards -1";
}

// For 0.595 the rescaling gives (0.595 - 0.19) / (1 - 0.19) = 0.5. The sign is kept, and full
// deflection still reaches 1. One frame per case is enough because a stick value is taken
// directly, without the gradual rise of the keys.
TEST_F(InputTest, StickDeadZoneAndInversion) {
    struct Case {
        float leftX, leftY, horizontal, vertical;
    };
    // Dead zone 0.19: values inside read 0, the rest is rescaled to 0..1. The stick's y grows
    // downwards on the device; "Vertical" reads up as positive.
    const Case cases[] = {{0.1f, 0.0f, 0.0f, 0.0f}, {0.595f, -1.0f, 0.5f, 1.0f}, {-1.0f, 0.595f, -1.0f, -0.5f}};
    for (const Case& c : cases) {
        script.SetGamepadAxis(GamepadAxis::LeftX, c.leftX);
        script.SetGamepadAxis(GamepadAxis::LeftY, c.leftY);
        Frame();
        EXPECT_NEAR(input.Axis("Horizontal"), c.horizontal, 1e-4f) << c.leftX;
        EXPECT_NEAR(input.Axis("Vertical"), c.vertical, 1e-4f) << c.leftY;
    }
}

TEST_F(InputTest, MouseMovementDrivesLookAxesForOneFrame) {
    script.MoveMouse({100, 100});
    // This frame takes in the jump to the starting position, so that only the following movement
    // is measured.
    Frame();
    script.MoveMouseBy({10, -20});  // right and up
    Frame();
    // Ten pixels give 1.0, a factor of 0.1 per pixel. Twenty pixels up give +2.0, because screen y
    // grows downwards and the look axis reads up as positive.
    EXPECT_NEAR(input.Axis("Mouse X"), 1.0f, 1e-5f);
    EXPECT_NEAR(input.Axis("Mouse Y"), 2.0f, 1e-5f);
    EXPECT_EQ(input.mousePosition(), Vector2(110, 80));
    Frame();
    EXPECT_EQ(input.Axis("Mouse X"), 0.0f);
}

// The analogue trigger is turned into a pressed state first, so it has the same edges as a key:
// down only in the frame that crosses the threshold, held afterwards.
TEST_F(InputTest, TriggerActsAsButtonPastHalfTravel) {
    script.SetGamepadAxis(GamepadAxis::RightTrigger, 0.4f);
    Frame();
    EXPECT_FALSE(input.Button("Fire1"));
    script.SetGamepadAxis(GamepadAxis::RightTrigger, 0.9f);
    Frame();
    EXPECT_TRUE(input.ButtonDown("Fire1"));
    Frame();
    EXPECT_FALSE(input.ButtonDown("Fire1"));
    EXPECT_TRUE(input.Button("Fire1"));
}

// The value furthest from zero wins and the sources are not added. At first -0.5 beats 0.3, where
// a sum would give -0.2; two frames later the key's 0.9 beats -0.5.
TEST_F(InputTest, VirtualAxisCombinesWithDevicesByMagnitude) {
    script.SetAxis("Horizontal", -0.5f);
    script.PressKey(KeyCode::D);
    Frame();  // keys at 0.3
    EXPECT_NEAR(input.Axis("Horizontal"), -0.5f, 1e-5f);
    Frame();
    Frame();  // keys at 0.9
    EXPECT_NEAR(input.Axis("Horizontal"), 0.9f, 1e-5f);
}

// Each frame gives a finger one phase. The movement from (10, 10) to (15, 12) gives the delta (5,
// 2), and a frame without movement turns to Stationary. An ended touch stays listed for one frame
// so that readers can see it, and is gone in the next.
TEST_F(InputTest, TouchPhasesFollowTheFinger) {
    script.TouchDown(3, {10, 10});
    Frame();
    ASSERT_EQ(input.touches().size(), 1u);
    EXPECT_EQ(input.touches()[0].phase, TouchPhase::Began);
    script.TouchMove(3, {15, 12});
    Frame();
    EXPECT_EQ(input.touches()[0].phase, TouchPhase::Moved);
    EXPECT_EQ(input.touches()[0].deltaPosition, Vector2(5, 2));
    Frame();
    EXPECT_EQ(input.touches()[0].phase, TouchPhase::Stationary);
    script.TouchUp(3, {15, 12});
    Frame();
    ASSERT_EQ(input.touches().size(), 1u);
    EXPECT_EQ(input.touches()[0].phase, TouchPhase::Ended);
    Frame();
    EXPECT_TRUE(input.touches().empty());

    // A tap shorter than a frame still shows its beginning, then its end.
    script.TouchDown(4, {1, 1});
    script.TouchUp(4, {1, 1});
    // Unlike a tapped key, whose two edges share a frame, the touch has a single phase, so its end
    // waits for the following frame.
    Frame();
    ASSERT_EQ(input.touches().size(), 1u);
    EXPECT_EQ(input.touches()[0].phase, TouchPhase::Began);
    Frame();
    ASSERT_EQ(input.touches().size(), 1u);
    EXPECT_EQ(input.touches()[0].phase, TouchPhase::Ended);
}

TEST_F(InputTest, ReleaseAllLeavesNoKeyStuck) {
    script.PressKey(KeyCode::W);
    script.PressMouse(0);
    Frame();
    // The script never lets go of the key or the mouse button. The release still passes through
    // the next frame, so the key reports its up edge as usual.
    input.ReleaseAll();
    Frame();
    EXPECT_TRUE(input.KeyUp(KeyCode::W));
    EXPECT_FALSE(input.Key(KeyCode::W));
    EXPECT_FALSE(input.Button("Fire1"));
}

// Reading an unknown name is harmless in the frame loop: it gives zero or false, and repeated
// reads do not fill the log.
TEST_F(InputTest, UnknownNamesAreReportedOnceAndReadAsZero) {
    LogCapture log;
    EXPECT_EQ(input.Axis("Sideways"), 0.0f);
    EXPECT_EQ(input.Axis("Sideways"), 0.0f);
    EXPECT_FALSE(input.Button("Jumpp"));
    EXPECT_EQ(log.Count(LogKind::Error, "axis 'Sideways' is not set up"), 1);
    EXPECT_EQ(log.Count(LogKind::Error, "button 'Jumpp' is not set up"), 1);
}

TEST(InputBindingsTest, DefaultFileNamesTheGameInputs) {
    LogCapture log;
    InputBindings b;
    ASSERT_TRUE(b.LoadDefault());
    EXPECT_EQ(log.Count(LogKind::Error), 0);
    for (const char* axis : {"Horizontal", "Vertical", "Mouse X", "Mouse Y", "Touch X", "Touch Y"})
        EXPECT_NE(b.FindAxis(axis), nullptr) << axis;
    for (const char* button : {"Jump", "Fire1", "Fire2", "Touch Fire1"}) EXPECT_NE(b.FindButton(button), nullptr) << button;
}

// A bad entry does not fail the document: Parse still returns true, drops that entry and logs one
// error that contains the reason. Every case has its own log and bindings, so the counts cannot
// carry over.
TEST(InputBindingsTest, BadEntriesAreSkippedWithTheirReason) {
    struct Case {
        const char* entry;
        const char* reason;
    };
    const Case cases[] = {
        {R"({"axes": [{"name": "H", "source": "keys", "positive": ["Dee"]}]})", "unknown name 'Dee'"},
        {R"({"axes": [{"name": "H", "source": "wind"}]})", "unknown source 'wind'"},
        {R"({"axes": [{"name": "H", "source": "gamepad", "axis": "LeftZ"}]})", "unknown game-pad axis"},
        {R"({"axes": [{"name": "H", "source": "mouse", "axis": "X", "sensitivity": -1}]})", "'sensitivity' must lie in"},
        {R"({"axes": [{"source": "touch"}]})", "'name' must be a text"},
        {R"({"buttons": [{"name": "B", "mouse": [9]}]})", "mouse button 9 is out of range"},
        {R"({"buttons": [{"name": "B", "keys": "Space"}]})", "'keys' must be a list"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        InputBindings b;
        EXPECT_TRUE(b.Parse(c.entry, "test.json")) << c.entry;
        EXPECT_EQ(log.Count(LogKind::Error, c.reason), 1) << c.entry;
        EXPECT_TRUE(b.axes().empty() && b.buttons().empty()) << c.entry;
    }
}

// The three texts fail in different ways: broken JSON, a top level that is not an object, and axes
// that are not a list. Each makes Parse return false with one error naming the document, and Jump
// from the first document must survive.
TEST(InputBindingsTest, MalformedDocumentKeepsThePreviousBindings) {
    InputBindings b;
    ASSERT_TRUE(b.Parse(R"({"buttons": [{"name": "Jump", "keys": ["Space"]}]})", "a.json"));
    for (const char* text : {"{", "[]", R"({"axes": 3})"}) {
        LogCapture log;
        EXPECT_FALSE(b.Parse(text, "b.json")) << text;
        EXPECT_EQ(log.Count(LogKind::Error, "b.json"), 1) << text;
        EXPECT_NE(b.FindButton("Jump"), nullptr);
    }
}
