#pragma once
// The content of an end-of-match panel ("Win", "Lose"): the local player's name, kill count
// and rank, filled when the panel is shown and again every RefreshInterval seconds while it
// is shown (the rank and the registry often arrive after the panel opens). The rank reads
// "#–" until the match rules know it. Without match rules or a registry the labels stay as
// they are. The labels are text controls when the panel has them (a UiText is set directly,
// anything else gets the named message "SetText"); the texts are kept here as well so that a
// headless peer (no controls) still knows what the panel says. Leaving (QutGame) ends the
// session and loads MenuScene.

#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class EndMatchHUD : public Component {
public:
    static constexpr const char* kUnknownRank = "#\u2013";
    Ref<Component> PlayerName, KillCount, Rank, Rank2;  // text controls
    std::string PlayerNameText, KillCountText, RankText, Rank2Text;
    float RefreshInterval = 0.25f;
    std::string MenuScene = "mainmenu";

    // Reads the registry entry of GameManager.PlayerNetID and the rank of the match rules.
    void Fill();
    void EnableSpectre(bool on);
    void QutGame();

protected:
    void OnEnable() override;
    void Update() override;

private:
    double nextRefresh_ = 0.0;
};
