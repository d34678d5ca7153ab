#pragma once
// The pop-up of the local player's own kill: "Kills N" and "killer killtype victim", shown
// for Duration seconds after the last kill.

#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class UiText;

class KillFeedPopup : public Component {
public:
    Ref<GameObject> Frame;
    Ref<UiText> KillCount;
    Ref<UiText> KillDetail;
    float Duration = 3.0f;
    double timeTmp = 0.0;

    void Kill(const std::string& victim, const std::string& killer, int killcount, const std::string& killtype);

protected:
    void Start() override;
    void Update() override;
};
