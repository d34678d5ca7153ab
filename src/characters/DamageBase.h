#pragma once
// The networked base of damage sources (Projectile, Explosion): who fired them. The server sets
// both fields when it creates the source; its hits are credited to OwnerID and, where the
// source respects teams, carry OwnerTeam.

#include <cstdint>

#include "platform/net/NetworkBehaviour.h"

class DamageBase : public NetworkBehaviour {
public:
    SyncVar<int> OwnerID{this, 0x01, -1};  // the thrower's NetID; -1: no owner (0 is a real connection)
    SyncVar<std::uint8_t> OwnerTeam{this, 0x02, 0};
};
