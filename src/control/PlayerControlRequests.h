#pragma once
// The records the player controller and its front ends hand, as named-message arguments, to
// parts of the game that answer them. Each names the message that carries it and who
// answers; a receiver fills the mutable answer fields. Without a receiver the request goes
// unanswered and the step that needs it does nothing.

#include "platform/math/Math.h"

class GameObject;

// "GetPlayingCharacter" to the player manager's object (Korvo.playerManager): the character
// this device plays now, or none (dead, spectating, between matches). A manager that answers
// is trusted even when it names none; without one the front ends fall back to the local
// player's own character (PlayingCharacter.h).
struct PlayingCharacterQuery {
    mutable GameObject* Character = nullptr;
};

// "IsDriving" to the seat user component of the character (CharacterDriver): whether it sits
// in a driving seat now, and whether it sits in any seat.
struct DrivingQuery {
    mutable bool Driving = false;
    mutable bool Seated = false;
};

// "Drive" to the seat user component: this frame's driving input (sideways, forward) and the
// brake (the jump control).
struct DriveInput {
    Vector2 Axis{0};
    bool Brake = false;
};

// "EnterNearestVehicle" to the seat user component of a character on foot: asks to get into
// the nearest vehicle within reach; Asked tells whether there was one to ask for.
struct VehicleEntry {
    mutable bool Asked = false;
};
