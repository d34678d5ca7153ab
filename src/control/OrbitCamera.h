#pragma once
// The free view's camera: orbits its Target at `distance`, turned by Aim (degrees per unit
// of look input scaled by xSpeed, ySpeed), the pitch kept within [yMinLimit, yMaxLimit].

#include "platform/scene/Component.h"

class OrbitCamera : public Component {
public:
    Ref<GameObject> Target;
    float distance = 5.0f;
    float xSpeed = 120.0f;
    float ySpeed = 120.0f;
    float yMinLimit = -20.0f;
    float yMaxLimit = 80.0f;
    float distanceMin = 0.5f;
    float distanceMax = 15.0f;
    float x = 0.0f;
    float y = 0.0f;

    void Aim(float dx, float dy);

protected:
    void Start() override;
    void LateUpdate() override;
};
