#pragma once
// One key of a MotorCurve: a value at a time, with the slopes the curve leaves and enters it by.

#include "platform/scene/FieldCodec.h"

struct MotorCurveKey {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
};
KORVO_DECLARE_RECORD(MotorCurveKey);
