#pragma once
// A player row of the scoreboard: its registry entry's name, kills and deaths.

#include "net/PlayerData.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class UiText;

class GUIScoreBar : public Component {
public:
    Ref<UiText> Name;
    Ref<UiText> Kills;
    Ref<UiText> Deads;
    PlayerData Player;
    // Highlighted when the row is the local player's.
    Ref<GameObject> Highlight;

protected:
    void Start() override;
    void Update() override;
};
