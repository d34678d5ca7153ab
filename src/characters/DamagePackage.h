#pragma once
// The record every hit carries: delivered with the named messages "OnHit", "OnHitTest" and
// "DirectDamage". A value, copied freely.

#include <cstdint>

#include "platform/math/Math.h"

struct DamagePackage {
    Vector3 Position{0};   // world point that was hit
    Vector3 Direction{0};  // direction of the attack; for a ray, its direction after spread
    Vector3 Normal{0};     // surface normal at the hit point
    std::uint8_t Damage = 0;  // before hitbox scaling
    int ID = -1;              // the attacker's NetID; -1 when there is no attacker
    std::uint8_t Team = 0;    // the attacker's team; 0 means no team
    std::uint8_t DamageType = 0;  // every producer fills 0; no receiver reads it
};
