#pragma once
// The in-game menu page ("InGameMenu", opened by the menu key): resume, settings, the
// controls overlay and leaving the match. Leaving ends the session (GameManager.QuitGame)
// and loads MenuScene, so the player lands in the main menu.

#include <string>

#include "platform/scene/Component.h"

class GameMenuCanvas : public Component {
public:
    std::string MenuScene = "mainmenu";

    // Locks the pointer and hides the menu.
    void Resume();
    // Leaves the match, frees the pointer, hides the menu and returns to the main menu.
    void Disconnect();
    // Closes the menu and shows the controls overlay.
    void ShowControls();
    // Opens the page `name` of the same switcher ("GameSettings").
    void OpenPage(const std::string& name);

protected:
    void OnEnable() override;

private:
    void Hide();
};
