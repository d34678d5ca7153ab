/*
 * Binds each BodyStatePreset field to a text name; a field added to the struct has no such name
 * until listed here.
 */
#include "characters/BodyStatePreset.h"

#include "platform/scene/ComponentType.h"

KORVO_RECORD(BodyStatePreset, Field("MoveSpeed", &BodyStatePreset::MoveSpeed),
             Field("MoveSpeedMax", &BodyStatePreset::MoveSpeedMax),
             Field("FPSCameraMinY", &BodyStatePreset::FPSCameraMinY),
             Field("FPSCameraMaxY", &BodyStatePreset::FPSCameraMaxY),
             Field("UpperChestOffset", &BodyStatePreset::UpperChestOffset))
