#pragma once
// The start-up component, once in the first scene: fills the registry when created and
// asks the engine for the configured frame rate when first enabled.

#include "platform/scene/Component.h"

class KorvoManager : public Component {
public:
    int TargetFrameRate = 60;
    bool IsMobile = false;

protected:
    void Awake() override;
    void OnEnable() override;

private:
    bool frameRateSet_ = false;
};
