#pragma once
// A capsule around `center`: total `height` (end to end, at least 2 × radius) along the local
// axis `direction` (0 = X, 1 = Y, 2 = Z).

#include "platform/physics/Collider.h"

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;

    Kind kind() const override { return Kind::Capsule; }
    void SetRadius(float newRadius);
    void SetHeight(float newHeight);
    void SetDirection(int axis);
};
