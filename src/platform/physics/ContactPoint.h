#pragma once
// One point of a solid contact, as seen from the object that receives the callback.

#include "platform/math/Math.h"

struct ContactPoint {
    Vector3 point{0};        // midway between the two surfaces
    Vector3 normal{0};       // unit, pointing from the other collider towards this one
    float separation = 0;    // negative while the two penetrate
};
