/*
 * Derives the touched object, transform and body from the hit's collider at each call; without a
 * collider all are null.
 */
#include "platform/physics/ControllerColliderHit.h"

#include "platform/physics/Collider.h"

GameObject* ControllerColliderHit::gameObject() const { return collider ? &collider->gameObject() : nullptr; }
Transform* ControllerColliderHit::transform() const { return collider ? &collider->transform() : nullptr; }
Rigidbody* ControllerColliderHit::rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
