/*
 * Registers the tunable jump settings by name; the run-time state, such as jumping, lastStartTime
 * and jumpDir, is left out of the record.
 */
#include "control/CharacterMotorJumping.h"

#include "platform/scene/ComponentType.h"

KORVO_RECORD(CharacterMotorJumping, Field("enabled", &CharacterMotorJumping::enabled),
             Field("baseHeight", &CharacterMotorJumping::baseHeight),
             Field("extraHeight", &CharacterMotorJumping::extraHeight),
             Field("perpAmount", &CharacterMotorJumping::perpAmount),
             Field("steepPerpAmount", &CharacterMotorJumping::steepPerpAmount))
