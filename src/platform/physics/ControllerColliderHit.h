#pragma once
// One contact of a CharacterController::Move, delivered to OnControllerColliderHit of every
// component of the controller's object. Valid during the callback only.

#include "platform/math/Math.h"

class CharacterController;
class Collider;
class Rigidbody;
class GameObject;
class Transform;

struct ControllerColliderHit {
    CharacterController* controller = nullptr;
    Collider* collider = nullptr;  // what the capsule touched
    Vector3 point{0};              // contact point on that collider
    Vector3 normal{0};             // its surface normal, facing the capsule
    Vector3 moveDirection{0};      // normalized offset of the whole Move
    float moveLength = 0;          // how far the capsule had travelled in this Move when it touched

    GameObject* gameObject() const;
    Transform* transform() const;
    Rigidbody* rigidbody() const;
};
