#pragma once
// A team header of the scoreboard.

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class UiText;

class GUITeamBar : public Component {
public:
    Ref<UiText> TeamName;
};
