#pragma once
// Swings its object: every frame the local rotation turns further by Euler(sin(now) × Speed).

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

class CameraSwing : public Component {
public:
    Vector3 Speed{0};

protected:
    void Update() override;
};
