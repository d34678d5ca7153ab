#pragma once
// A free-flying camera: moves along its forward and right directions with the "Vertical" and
// "Horizontal" axes (twice as fast while left Shift is held) and turns with "Mouse X" and
// "Mouse Y"; the turn wraps by whole turns and the pitch stays within its limits.

#include "platform/scene/Component.h"

class FPSFlyCamera : public Component {
public:
    float Speed = 10.0f;
    float sensitivityX = 15.0f;
    float sensitivityY = 15.0f;
    float minimumX = -360.0f;
    float maximumX = 360.0f;
    float minimumY = -60.0f;
    float maximumY = 60.0f;
    float rotationX = 0.0f;
    float rotationY = 0.0f;
    float speedmult = 1.0f;

protected:
    void Update() override;
};
