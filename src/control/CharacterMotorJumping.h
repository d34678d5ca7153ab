#pragma once
// Jump settings and state of the character motor.

#include "platform/math/Math.h"
#include "platform/scene/FieldCodec.h"

struct CharacterMotorJumping {
    bool enabled = true;
    float baseHeight = 1.6f;       // m: height of a tap jump
    float extraHeight = 1.6f;      // m: more while the jump control is held
    float perpAmount = 2.0f;       // how far a jump leans towards the ground normal
    float steepPerpAmount = 1.5f;  // the same on ground too steep to stand on
    bool jumping = false;
    bool holdingJumpButton = false;
    double lastStartTime = 0;
    double lastButtonDownTime = -100;
    Vector3 jumpDir{0, 1, 0};
};
KORVO_DECLARE_RECORD(CharacterMotorJumping);
