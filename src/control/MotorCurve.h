#pragma once
// A curve through keys, cubic Hermite between neighbours (each key's tangents give the
// slopes), holding the first and last values beyond the keys. No keys: 0 everywhere.
// Keys are used in time order whatever order the data lists them in.

#include <initializer_list>
#include <vector>

#include "control/MotorCurveKey.h"
#include "platform/scene/FieldCodec.h"

struct MotorCurve {
    std::vector<MotorCurveKey> keys;

    // Keys with flat tangents from (time, value) pairs.
    static MotorCurve Flat(std::initializer_list<std::pair<float, float>> points);
    float Evaluate(float time) const;
};
KORVO_DECLARE_RECORD(MotorCurve);
