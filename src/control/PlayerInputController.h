#pragma once
// The desktop front end of the player controller: keyboard and mouse, through the named axes
// and buttons of data/input/bindings.json (so every key can be changed there), driving the
// playing character's controller every frame. Nothing on a touch device (Korvo.IsMobile).
//
// Bindings it reads (all named buttons unless said):
//   "Horizontal", "Vertical" (axes) walk; "Jump" held jumps; "Sprint" held sprints;
//   "Crouch" cycles the body state; "Look X", "Look Y" (axes, mouse counts) look at
//   MouseSensitivity degrees a count, "Stick Look X", "Stick Look Y" (axes) look through the
//   controller's own sensitivity, and "Fire1" held /
//   "Fire2" pressed pull the triggers, only while the pointer is locked; "Reload";
//   "Interact" uses what is in front; "Vehicle" leaves a vehicle or opens the parachute;
//   "View" first/third person; "ViewSide" shoulder side; "Shortcut 1".."Shortcut 0" and the
//   axis "Mouse ScrollWheel" take weapons into the hands; panels: "Scoreboard", "Map",
//   "Inventory", "Craft", "Menu" (the game menu; it also frees the pointer); "Controls"
//   shows or hides the controls overlay (the ControlsOverlay on the same object).
// Pages are toggled on the panel switcher of the scene that holds them (PanelsManager).
// Nothing at all while the chat's input line is open (ChatLog::IsTyping).
// While no HUD is registered (it locks the pointer when its menus close), a click of
// "Fire1" with the pointer free locks it again.
// The mouse's degrees per count are the player's setting, the Prefs key "mouse_sensitivity",
// read at start; a value outside kMinMouseSensitivity..kMaxMouseSensitivity is clamped (a
// non-finite one falls back to the default) with a logged error.

#include "platform/scene/Component.h"

class FPSController;

class PlayerInputController : public Component {
public:
    Ref<FPSController> fpsControl;  // not used: the controller is looked up every frame

    static constexpr int kShortcutKeys = 10;  // "Shortcut 1" .. "Shortcut 9", "Shortcut 0"
    static constexpr const char* kMouseSensitivityKey = "mouse_sensitivity";
    static constexpr float kDefaultMouseSensitivity = 0.2f;  // degrees per count
    static constexpr float kMinMouseSensitivity = 0.02f;
    static constexpr float kMaxMouseSensitivity = 2.0f;

    float MouseSensitivity = kDefaultMouseSensitivity;

    // The Prefs setting, clamped to the range above.
    static float ReadMouseSensitivity();

protected:
    void Start() override;
    void Update() override;

private:
    void TogglePanel(const char* panel);
};
