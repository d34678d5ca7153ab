#pragma once
// A sphere of `radius` around `center`; the radius scales with the largest axis of the
// object's scale.

#include "platform/physics/Collider.h"

class SphereCollider : public Collider {
public:
    float radius = 0.5f;

    Kind kind() const override { return Kind::Sphere; }
    void SetRadius(float newRadius);
};
