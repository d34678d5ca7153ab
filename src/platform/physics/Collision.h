#pragma once
// What OnCollisionEnter/Stay/Exit receive: the other collider of a solid contact and the
// points of contact, as seen from the receiving object. Valid during the callback only.

#include <vector>

#include "platform/math/Math.h"
#include "platform/physics/ContactPoint.h"

class Collider;
class Rigidbody;
class GameObject;
class Transform;

struct Collision {
    Collider* collider = nullptr;      // the other collider
    Collider* thisCollider = nullptr;  // the receiving side's collider
    Rigidbody* rigidbody = nullptr;    // the other collider's body, if any
    // Velocity of the other side minus this side's: at the step the contact began for
    // Enter (before the solver separated them), current for Stay and Exit.
    Vector3 relativeVelocity{0};
    std::vector<ContactPoint> contacts;  // empty for Exit

    GameObject* gameObject() const;  // the other collider's object
    Transform* transform() const;
};
