#pragma once
// The capsule of one body state (standing, crouching, lying...): the character motor shapes
// its collider controller from the preset of the current MovementIndex.

#include "platform/math/Math.h"
#include "platform/scene/FieldCodec.h"

struct MotorPreset {
    Vector3 Center{0, 0.9f, 0};
    float Height = 1.8f;
    float Redius = 0.3f;                 // the capsule radius
    Vector3 FPSCamOffset{0, 1.5f, 0};    // where the view places the first-person rig; not read by the motor
};
KORVO_DECLARE_RECORD(MotorPreset);
