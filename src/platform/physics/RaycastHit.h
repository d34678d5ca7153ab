#pragma once
// One hit of a ray cast or sweep. `collider` is valid for the rest of the frame (objects are
// destroyed at its end); keep a Ref<Collider> to hold on to it longer.

#include "platform/math/Math.h"

class Collider;
class Rigidbody;
class Transform;
class GameObject;

struct RaycastHit {
    Vector3 point{0};   // world position of the hit
    Vector3 normal{0};  // surface normal there, unit length, facing the ray
    float distance = 0; // from the ray origin (for sweeps: how far the shape travelled)
    Collider* collider = nullptr;
    int treeIndex = -1;  // a terrain tree's index when the hit is one of its trees, else -1

    GameObject* gameObject() const;
    Transform* transform() const;
    Rigidbody* rigidbody() const;  // the body the collider belongs to, if any
};
