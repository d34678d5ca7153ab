#pragma once
// One step of the battle-royale zone schedule (the match-rules template's "DeadAreas").
// Entry 0 is the hidden start: nobody is hurt while it is current, its Time + EscapeTime is
// the delay from the plane launch to the first visible area, and its Radius is the whole
// play area, the circle from which the first ring closes.

#include <cstdint>

#include "platform/scene/FieldCodec.h"

struct DeadArea {
    float Time = 0.0f;        // seconds the area waits, after it begins, before its ring closes
    float EscapeTime = 0.0f;  // seconds the ring takes to close; 0 or less closes it at once
    float Radius = 0.0f;      // metres, radius of the area's safe circle
    std::uint8_t Damage = 0;  // dealt once per second outside the ring while the area is current
    bool AirDrop = false;     // a supply plane flies to the area's centre when it begins
};
KORVO_DECLARE_RECORD(DeadArea);
