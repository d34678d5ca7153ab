#pragma once
// The short controls overlay: shown on the first start (until dismissed once, remembered in
// the preference store under PrefKey) as soon as there is a playing character (never over
// the boot scene or the menus), shown again on request (the game menu's "Controls"
// entry sends "ShowControlsOverlay"; the "Controls" binding, F1, toggles it). It shows the
// desktop text or, on touch devices, the touch text (both from the localization table, keys
// "ControlsDesktop", "ControlsTouch", "ControlsOk"). While it is shown the pointer is free,
// so its button can be clicked, and the touch controls are hidden; dismissing it gives the
// pointer back to a playing character.

#include <string>

#include "platform/scene/Component.h"

class ControlsOverlay : public Component {
public:
    std::string PrefKey = "controls_overlay_seen";
    Ref<GameObject> Panel;       // shown and hidden as a whole
    Ref<GameObject> DesktopText;  // one of the two shows inside the panel
    Ref<GameObject> TouchText;

    void Show();
    // Hides it and remembers that it was seen.
    void Dismiss();
    void Toggle();
    bool IsShown() const;

protected:
    void Start() override;
    void Update() override;

private:
    bool firstStart_ = false;  // not dismissed before: show when a character is played
};
