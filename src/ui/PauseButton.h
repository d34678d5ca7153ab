#pragma once
// The game menu's on-screen button for touch devices (which have no menu key): Button shows
// while the touch controls are in use, a character is played and no page of this object's
// panel switcher is open.

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class PauseButton : public Component {
public:
    Ref<GameObject> Button;

protected:
    void Update() override;
};
