/*
 * Shows and hides a help panel and ties the pointer lock to it. Start reads the stored flag and
 * hides the panel, Update opens it once when a playing character exists, and Dismiss stores the
 * flag and locks the pointer again if there is a character to control.
 */
#include "control/ControlsOverlay.h"

#include "control/MouseLock.h"
#include "control/PlayingCharacter.h"
#include "platform/input/Input.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "platform/store/Prefs.h"

void ControlsOverlay::Start() {
    firstStart_ = Prefs::GetInt(PrefKey, 0) == 0;
    if (GameObject* panel = Panel.Get()) panel->SetActive(false);
}

void ControlsOverlay::Update() {
    // The first start's overlay waits for something to control: never over the boot scene
    // or the menus.
    if (!firstStart_ || !PlayingCharacter::Find(world())) return;
    // Cleared before showing, so the automatic opening is tried once even if Panel is unset.
    firstStart_ = false;
    Show();
}

bool ControlsOverlay::IsShown() const {
    const GameObject* panel = Panel.Get();
    return panel && panel->activeSelf();
}

void ControlsOverlay::Show() {
    GameObject* panel = Panel.Get();
    if (!panel) return;
    const bool touch = Input::touchSupported() || MouseLock::IsMobileControl();
    if (GameObject* text = DesktopText.Get()) text->SetActive(!touch);
    if (GameObject* text = TouchText.Get()) text->SetActive(touch);
    panel->SetActive(true);
    MouseLock::SetMouseLocked(false);
}

void ControlsOverlay::Dismiss() {
    GameObject* panel = Panel.Get();
    // Dismissing while hidden neither marks the overlay as seen nor locks the pointer.
    if (!panel || !panel->activeSelf()) return;
    panel->SetActive(false);
    // Matters when Show was called before Update found a character: the overlay would otherwise
    // open a second time.
    firstStart_ = false;
    Prefs::SetInt(PrefKey, 1);
    if (PlayingCharacter::Find(world())) MouseLock::SetMouseLocked(true);
}

void ControlsOverlay::Toggle() {
    if (IsShown()) Dismiss();
    else Show();
}

KORVO_COMPONENT(ControlsOverlay, Field("PrefKey", &ControlsOverlay::PrefKey), Field("Panel", &ControlsOverlay::Panel),
                Field("DesktopText", &ControlsOverlay::DesktopText), Field("TouchText", &ControlsOverlay::TouchText),
                Message("ShowControlsOverlay", &ControlsOverlay::Show),
                Message("DismissControlsOverlay", &ControlsOverlay::Dismiss))
