/*
 * Registers the transfer modes as names for the numbers 0 to 3, and two settings; the ride state
 * stays unregistered.
 */
#include "control/CharacterMotorMovingPlatform.h"

#include "platform/scene/ComponentType.h"

KORVO_ENUM(MovementTransferOnJump, {"None", 0}, {"InitTransfer", 1}, {"PermaTransfer", 2}, {"PermaLocked", 3})
KORVO_RECORD(CharacterMotorMovingPlatform, Field("enabled", &CharacterMotorMovingPlatform::enabled),
             Field("movementTransfer", &CharacterMotorMovingPlatform::movementTransfer))
