#pragma once
// The lobby screen's list of players: every lobby player of the scene, in slot order, one
// line each with its name (tags shown as typed) and whether it is ready, refreshed every
// frame into Text; Empty shows while nobody is listed.

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class UiText;

class LobbyPlayerList : public Component {
public:
    Ref<UiText> Text;
    Ref<GameObject> Empty;

protected:
    void Update() override;
};
