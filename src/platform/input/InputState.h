#pragma once
// The input of one world: what the devices reported (fed between frames by the client's
// device translation, by ScriptedInput in tests and bots) and what the current frame sees.
// Commit() runs once per frame, at the start (the input system's BeginFrame): device changes
// fed since the previous frame become visible then, and every down or up edge stays visible
// for exactly that one frame. A press and release between two frames still shows the press
// (down and up both set for one frame, held not).
//
// Values set by on-screen controls and scripts (SetVirtualAxis, SetVirtualButton) take effect
// at once; an edge they cause belongs to the running frame, or to the next one when set
// between frames. Main thread only.

#include <bitset>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/Gamepad.h"
#include "platform/input/InputBindings.h"
#include "platform/input/KeyCode.h"
#include "platform/input/Touch.h"
#include "platform/math/Math.h"

class World;

// Typed text and text-editing keys in the order they came: either `text` or `key` is set.
struct TextInputEvent {
    KeyCode key = KeyCode::None;
    std::string text;
};

class InputState {
public:
    static constexpr int kMouseButtons = InputBindings::kMaxMouseButtons;
    static constexpr size_t kMaxTextPerFrame = 256;  // bytes of typed text kept per frame
    static constexpr int kMaxTouches = 10;

    // Loads the bindings of the data folder (logged when missing or broken).
    InputState();

    InputBindings& bindings() { return bindings_; }
    void SetBindings(InputBindings bindings);

    // ---- Device side (takes effect at the next Commit) ----
    void OnKey(KeyCode key, bool down);
    // A key press for text editing, auto-repeats included (Backspace, arrows, Return...).
    void OnEditKey(KeyCode key);
    void OnMouseButton(int button, bool down);
    void OnMouseMove(const Vector2& position);   // pointer position, pixels
    void OnMouseDelta(const Vector2& delta);     // relative movement (also while locked)
    void OnMouseWheel(const Vector2& steps);     // +y away from the user
    void OnText(std::string_view utf8);
    void OnGamepadButton(GamepadButton button, bool down);
    void OnGamepadAxis(GamepadAxis axis, float value);  // clamped to -1..1
    void OnTouchBegin(int fingerId, const Vector2& position);
    void OnTouchMove(int fingerId, const Vector2& position);
    void OnTouchEnd(int fingerId, const Vector2& position, bool canceled = false);
    // Everything released (window focus lost, controller unplugged): no key stays stuck.
    void ReleaseAll();

    // ---- Frame side ----
    void Commit(float deltaTime, std::uint64_t frame);
    std::uint64_t frame() const { return frame_; }

    bool Key(KeyCode key) const { return Test(keysHeld_, key); }
    bool KeyDown(KeyCode key) const { return Test(keysDown_, key); }
    bool KeyUp(KeyCode key) const { return Test(keysUp_, key); }
    bool AnyKey() const { return keysHeld_.any() || mouseHeld_.any(); }
    bool AnyKeyDown() const { return keysDown_.any() || mouseDown_.any(); }
    bool MouseButton(int b) const { return ValidMouse(b) && mouseHeld_[static_cast<size_t>(b)]; }
    bool MouseButtonDown(int b) const { return ValidMouse(b) && mouseDown_[static_cast<size_t>(b)]; }
    bool MouseButtonUp(int b) const { return ValidMouse(b) && mouseUp_[static_cast<size_t>(b)]; }
    const Vector2& mousePosition() const { return mousePosition_; }
    const Vector2& mouseDelta() const { return mouseDelta_; }
    const Vector2& mouseScrollDelta() const { return wheel_; }
    bool GamepadButtonHeld(GamepadButton b) const;
    float GamepadAxisValue(GamepadAxis a) const;
    const std::vector<Touch>& touches() const { return touches_; }
    const std::string& inputString() const { return text_; }
    // The typed text and editing keys of the frame, in order (for text fields).
    const std::vector<TextInputEvent>& textEvents() const { return textEvents_; }

    // Named axes and buttons; an unknown name is logged once and reads as 0 / false.
    float Axis(std::string_view name) const;
    float AxisRaw(std::string_view name) const;
    bool Button(std::string_view name) const;
    bool ButtonDown(std::string_view name) const;
    bool ButtonUp(std::string_view name) const;
    // Every smoothed axis back to 0 (after a menu closes, say).
    void ResetAxes();

    // ---- On-screen controls and scripts ----
    void SetVirtualAxis(std::string_view name, float value);
    // Movement-like input (a touch pad): added up within a frame, back to 0 at the next frame
    // (added between frames: counted in the next frame).
    void AddVirtualAxisDelta(std::string_view name, float delta);
    void SetVirtualButton(std::string_view name, bool held);

    // ---- Modes ----
    bool pointerLocked() const { return pointerLocked_; }
    void SetPointerLocked(bool locked) { pointerLocked_ = locked; }
    bool touchSupported() const { return touchSupported_; }
    void SetTouchSupported(bool supported) { touchSupported_ = supported; }

    // Used by Input::StateOf: the frame system is added once per world.
    bool systemInstalled = false;
    // The frame in which values set now take effect (see the class comment).
    void SetCurrentFrameSource(const World* world) { world_ = world; }

private:
    using Keys = std::bitset<static_cast<size_t>(KeyCode::Count)>;
    using Mouse = std::bitset<kMouseButtons>;
    using Pad = std::bitset<static_cast<size_t>(GamepadButton::Count)>;
    static constexpr size_t kPadAxes = static_cast<size_t>(GamepadAxis::Count);

    struct Finger {
        int id = 0;
        Vector2 position{0, 0};
        Vector2 reported{0, 0};  // position at the previous commit
        bool began = false;      // not yet reported as Began
        bool ended = false;      // lifted; reported as Ended after Began was
        bool canceled = false;
        bool reportedEnd = false;  // its end was seen: dropped at the commit
    };
    struct VirtualButton {
        bool held = false;
        std::uint64_t downFrame = 0;
        std::uint64_t upFrame = 0;
    };
    struct VirtualAxis {
        float value = 0;
        float delta = 0;         // this frame's movement
        float pendingDelta = 0;  // added between frames: the next frame's
    };

    static bool Test(const Keys& keys, KeyCode key) {
        const auto i = static_cast<size_t>(key);
        return i < keys.size() && keys[i];
    }
    static bool ValidMouse(int b) { return b >= 0 && b < kMouseButtons; }
    std::uint64_t EdgeFrame() const;
    float BindingValue(size_t index, bool raw) const;
    const VirtualAxis* FindVirtualAxis(std::string_view name) const;
    const VirtualButton* FindVirtualButton(std::string_view name) const;
    enum class Edge { Held, Down, Up };
    // Whether any input bound to `b` is held, or went down or up this frame.
    bool BindingActive(const ButtonBinding& b, Edge edge) const;

    InputBindings bindings_;
    const World* world_ = nullptr;
    std::uint64_t frame_ = 0;

    // Fed by devices since the last commit.
    Keys pendingKeys_, pendingKeysDown_, pendingKeysUp_;
    Mouse pendingMouse_, pendingMouseDown_, pendingMouseUp_;
    Pad pendingPad_, pendingPadDown_, pendingPadUp_;
    float pendingAxes_[kPadAxes] = {};
    Vector2 pendingMousePosition_{0, 0};
    Vector2 pendingMouseDelta_{0, 0};
    Vector2 pendingWheel_{0, 0};
    std::string pendingText_;
    std::vector<TextInputEvent> pendingTextEvents_;
    std::vector<Finger> fingers_;

    // Seen by the frame.
    Keys keysHeld_, keysDown_, keysUp_;
    Mouse mouseHeld_, mouseDown_, mouseUp_;
    Pad padHeld_, padDown_, padUp_;
    float padAxes_[kPadAxes] = {};
    bool triggerHeld_[kPadAxes] = {};
    bool triggerDown_[kPadAxes] = {};
    bool triggerUp_[kPadAxes] = {};
    Vector2 mousePosition_{0, 0};
    Vector2 mouseDelta_{0, 0};
    Vector2 wheel_{0, 0};
    std::string text_;
    std::vector<TextInputEvent> textEvents_;
    std::vector<Touch> touches_;
    std::vector<float> smoothed_;  // per axis binding (keys axes)

    std::map<std::string, VirtualAxis, std::less<>> virtualAxes_;
    std::map<std::string, VirtualButton, std::less<>> virtualButtons_;

    bool pointerLocked_ = false;
    bool touchSupported_ = false;
};
