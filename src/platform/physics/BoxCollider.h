#pragma once
// A box of `size` (full edge lengths, scaled by the object's scale) around `center`.

#include "platform/physics/Collider.h"

class BoxCollider : public Collider {
public:
    Vector3 size{1, 1, 1};

    Kind kind() const override { return Kind::Box; }
    void SetSize(const Vector3& newSize);
};
