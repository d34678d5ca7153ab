/*
 * Registers the capsule's shape and the rig offset under their names in data.
 */
#include "control/MotorPreset.h"

#include "platform/scene/ComponentType.h"

KORVO_RECORD(MotorPreset, Field("Center", &MotorPreset::Center), Field("Height", &MotorPreset::Height),
             Field("Redius", &MotorPreset::Redius), Field("FPSCamOffset", &MotorPreset::FPSCamOffset))
