#pragma once
// The content of an end-of-match panel: the local player's name, kill count and rank, filled
// when the panel is shown. Without match rules or a registry the labels stay as they are.
// The labels are text controls when the panel has them; the texts are kept here as well so
// that a headless peer (no controls) still knows what the panel says.

#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class EndMatchHUD : public Component {
public:
    Ref<Component> PlayerName, KillCount, Rank, Rank2;  // text controls
    std::string PlayerNameText, KillCountText, RankText, Rank2Text;

    // Reads the registry entry of GameManager.PlayerNetID and the rank of the match rules.
    void Fill();
    void EnableSpectre(bool on);
    void QutGame();

protected:
    void OnEnable() override { Fill(); }
};
