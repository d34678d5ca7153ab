/*
 * Registers the key's four numbers under the names by which data refers to them.
 */
#include "control/MotorCurveKey.h"

#include "platform/scene/ComponentType.h"

KORVO_RECORD(MotorCurveKey, Field("time", &MotorCurveKey::time), Field("value", &MotorCurveKey::value),
             Field("inTangent", &MotorCurveKey::inTangent), Field("outTangent", &MotorCurveKey::outTangent))
