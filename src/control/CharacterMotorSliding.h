#pragma once
// Sliding down ground too steep to stand on.

#include "platform/scene/FieldCodec.h"

struct CharacterMotorSliding {
    bool enabled = true;
    float slidingSpeed = 15.0f;    // m/s
    float sidewaysControl = 1.0f;  // how much the input steers across the slope
    float speedControl = 0.4f;     // how much it speeds or slows the slide along it
};
KORVO_DECLARE_RECORD(CharacterMotorSliding);
