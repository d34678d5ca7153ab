/*
 * Looks up the other collider's object and transform; both are null without one.
 */
#include "platform/physics/Collision.h"

#include "platform/physics/Collider.h"

GameObject* Collision::gameObject() const { return collider ? &collider->gameObject() : nullptr; }
Transform* Collision::transform() const { return collider ? &collider->transform() : nullptr; }
