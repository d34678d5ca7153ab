#pragma once
// Input driven by a script instead of devices: tests and bots press keys and buttons, move
// the mouse, touch the screen and type, frame by frame. It feeds the same InputState the
// client's device translation feeds, so everything downstream (named axes, edges, the
// interface's pointer events) behaves exactly as with real devices.
//
// Device-like calls (keys, mouse, touches, text) take effect at the next frame. Named axes
// and buttons set here act like the on-screen controls: at once, until changed.

#include <string_view>

#include "platform/input/Gamepad.h"
#include "platform/input/KeyCode.h"
#include "platform/math/Math.h"

class InputState;
class World;

class ScriptedInput {
public:
    explicit ScriptedInput(World& world);

    void PressKey(KeyCode key);
    void ReleaseKey(KeyCode key);
    // Pressed and released before the next frame: that frame sees the down and up edges.
    void TapKey(KeyCode key);

    void PressButton(std::string_view name);
    void ReleaseButton(std::string_view name);
    void SetAxis(std::string_view name, float value);

    // Moves the pointer to `position` (pixels, top-left origin); the move also counts as
    // relative movement for the look axes.
    void MoveMouse(const Vector2& position);
    void MoveMouseBy(const Vector2& delta);
    void PressMouse(int button = 0);
    void ReleaseMouse(int button = 0);
    void Scroll(float steps);

    void TouchDown(int fingerId, const Vector2& position);
    void TouchMove(int fingerId, const Vector2& position);
    void TouchUp(int fingerId, const Vector2& position);

    // Text as if typed; `TapEditKey` is a key press for text editing (Backspace, Return...).
    void Type(std::string_view utf8);
    void TapEditKey(KeyCode key);

    void PressGamepad(GamepadButton button);
    void ReleaseGamepad(GamepadButton button);
    void SetGamepadAxis(GamepadAxis axis, float value);

    InputState& state() { return state_; }

private:
    InputState& state_;
    Vector2 mouse_{0, 0};
};
