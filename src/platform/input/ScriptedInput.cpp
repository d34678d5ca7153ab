/*
 * Forwards scripted actions to the InputState of one world: device-like events go through its
 * On... calls, named axes and buttons through its SetVirtual... calls. The object holds only a
 * reference to that state, so the state must outlive it. The one thing it tracks itself is the
 * last pointer position, from which relative mouse movement is derived.
 */
#include "platform/input/ScriptedInput.h"

#include "platform/input/Input.h"
#include "platform/input/InputState.h"

// Starting at the state's current pointer position keeps the first move from being measured from
// (0, 0).
ScriptedInput::ScriptedInput(World& world) : state_(Input::StateOf(world)) { mouse_ = state_.mousePosition(); }

void ScriptedInput::PressKey(KeyCode key) { state_.OnKey(key, true); }
void ScriptedInput::ReleaseKey(KeyCode key) { state_.OnKey(key, false); }
void ScriptedInput::TapKey(KeyCode key) {
    state_.OnKey(key, true);
    state_.OnKey(key, false);
}

void ScriptedInput::PressButton(std::string_view name) { state_.SetVirtualButton(name, true); }
void ScriptedInput::ReleaseButton(std::string_view name) { state_.SetVirtualButton(name, false); }
void ScriptedInput::SetAxis(std::string_view name, float value) { state_.SetVirtualAxis(name, value); }

void ScriptedInput::MoveMouse(const Vector2& position) {
    // The delta needs the old mouse_, so it is sent before the update: going from (100, 50) to
    // (130, 40) reports (30, -10).
    state_.OnMouseDelta(position - mouse_);
    mouse_ = position;
    state_.OnMouseMove(position);
}
void ScriptedInput::MoveMouseBy(const Vector2& delta) { MoveMouse(mouse_ + delta); }
void ScriptedInput::PressMouse(int button) { state_.OnMouseButton(button, true); }
void ScriptedInput::ReleaseMouse(int button) { state_.OnMouseButton(button, false); }
void ScriptedInput::Scroll(float steps) { state_.OnMouseWheel(Vector2(0, steps)); }

void ScriptedInput::TouchDown(int fingerId, const Vector2& position) { state_.OnTouchBegin(fingerId, position); }
void ScriptedInput::TouchMove(int fingerId, const Vector2& position) { state_.OnTouchMove(fingerId, position); }
void ScriptedInput::TouchUp(int fingerId, const Vector2& position) { state_.OnTouchEnd(fingerId, position); }

void ScriptedInput::Type(std::string_view utf8) { state_.OnText(utf8); }
void ScriptedInput::TapEditKey(KeyCode key) {
    // The state receives the key twice, as an ordinary press and release and as an editing key.
    TapKey(key);
    state_.OnEditKey(key);
}

void ScriptedInput::PressGamepad(GamepadButton button) { state_.OnGamepadButton(button, true); }
void ScriptedInput::ReleaseGamepad(GamepadButton button) { state_.OnGamepadButton(button, false); }
void ScriptedInput::SetGamepadAxis(GamepadAxis axis, float value) { state_.OnGamepadAxis(axis, value); }
