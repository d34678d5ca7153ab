#pragma once
// The speeds and view limits of one body state (standing, crouching, free fall...); a
// character keeps one per state, indexed by its MovementIndex.

#include "platform/scene/FieldCodec.h"

struct BodyStatePreset {
    float MoveSpeed = 3.0f;          // walking speed
    float MoveSpeedMax = 5.0f;       // sprinting speed
    float FPSCameraMinY = -90.0f;    // lowest first-person camera pitch, degrees
    float FPSCameraMaxY = 90.0f;     // highest first-person camera pitch, degrees
    float UpperChestOffset = -90.0f; // upper-body twist of the character animation, degrees
};
KORVO_DECLARE_RECORD(BodyStatePreset);
