#pragma once
// A human-shaped opponent or non-player human: a player character whose dead body the
// spectator camera follows only when SpectreOnDead is set.

#include "characters/PlayerCharacter.h"

class HumanCharacter : public PlayerCharacter {
public:
    bool SpectreOnDead = true;

protected:
    bool FollowDeadBody() const override { return SpectreOnDead; }
};
