#pragma once
// One line of the kill badges: its text and when it was made.

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class UiText;

class GUIKillBadge : public Component {
public:
    Ref<UiText> KillText;
    double timeTemp = 0.0;
};
