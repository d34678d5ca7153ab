#pragma once
// The motor's record of what the last step achieved.

#include <limits>

#include "platform/math/Math.h"
#include "platform/physics/CollisionFlags.h"

struct CharacterMotorMovement {
    CollisionFlags collisionFlags = CollisionFlags::None;  // of the last collider move
    Vector3 velocity{0};       // achieved in the last step
    Vector3 frameVelocity{0};  // platform velocity inherited at a jump or fall
    Vector3 hitPoint{0};       // point of the last walkable contact
    Vector3 lastHitPoint{std::numeric_limits<float>::infinity(), 0, 0};
};
