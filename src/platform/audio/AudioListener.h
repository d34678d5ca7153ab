#pragma once
// Where the player's ears are (usually on the main camera). The last enabled listener is
// the one the mixer uses; its right direction decides the panning.

#include "platform/scene/Component.h"

class AudioListener : public Component {
protected:
    void OnEnable() override;
    void OnDisable() override;
};
