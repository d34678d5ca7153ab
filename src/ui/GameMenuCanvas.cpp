/*
 * Carries out the commands of the in-game menu. Resume, Disconnect and ShowControls close the page
 * through Hide, which prefers the panel switcher above this object, while OpenPage asks that same
 * switcher for another page.
 */
#include "ui/GameMenuCanvas.h"

#include "control/ControlsOverlay.h"
#include "control/MouseLock.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "ui/PanelInstance.h"
#include "ui/PanelsManager.h"

void GameMenuCanvas::Hide() {
    PanelsManager* switcher = GetComponentInParent<PanelsManager>();
    PanelInstance* page = GetComponent<PanelInstance>();
    // The switcher closes the page when both it and a PanelInstance are found; otherwise the
    // object is simply turned off.
    if (switcher && page) switcher->ClosePanel(page);
    else gameObject().SetActive(false);
}

void GameMenuCanvas::Resume() {
    MouseLock::SetMouseLocked(true);
    Hide();
}

void GameMenuCanvas::Disconnect() {
    if (GameManager* game = Korvo::gameManager().Get()) game->QuitGame();
    MouseLock::SetMouseLocked(false);
    Hide();
    // With an empty MenuScene nothing is loaded and the current scene stays.
    if (!MenuScene.empty()) world().LoadScene(MenuScene);
}

void GameMenuCanvas::ShowControls() {
    // The overlay takes the screen; dismissing it goes back to the game.
    ControlsOverlay* overlay = world().FindObjectOfType<ControlsOverlay>();
    // Without an overlay the menu stays open, so the command does not close the page with nothing
    // to show instead.
    if (!overlay) return;
    Hide();
    // Shown after the menu is hidden, because OnEnable dismisses a visible overlay whenever the
    // menu comes up.
    overlay->Show();
}

void GameMenuCanvas::OnEnable() {
    // The first start's overlay does not stay under the menu.
    if (ControlsOverlay* overlay = world().FindObjectOfType<ControlsOverlay>(); overlay && overlay->IsShown()) overlay->Dismiss();
}

void GameMenuCanvas::OpenPage(const std::string& name) {
    // Does nothing when the menu has no switcher above it.
    if (PanelsManager* switcher = GetComponentInParent<PanelsManager>()) switcher->OpenPanelByName(name);
}

KORVO_COMPONENT(GameMenuCanvas, Field("MenuScene", &GameMenuCanvas::MenuScene), Message("Resume", &GameMenuCanvas::Resume),
                Message("Disconnect", &GameMenuCanvas::Disconnect), Message("ShowControls", &GameMenuCanvas::ShowControls),
                Message("OpenPage", &GameMenuCanvas::OpenPage))
