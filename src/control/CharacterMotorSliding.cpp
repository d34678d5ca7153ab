/*
 * Registers all four sliding settings by name; the struct holds no run-time state, so nothing is
 * left out.
 */
#include "control/CharacterMotorSliding.h"

#include "platform/scene/ComponentType.h"

KORVO_RECORD(CharacterMotorSliding, Field("enabled", &CharacterMotorSliding::enabled),
             Field("slidingSpeed", &CharacterMotorSliding::slidingSpeed),
             Field("sidewaysControl", &CharacterMotorSliding::sidewaysControl),
             Field("speedControl", &CharacterMotorSliding::speedControl))
