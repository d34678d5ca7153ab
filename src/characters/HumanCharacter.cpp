/*
 * Registers the component type on top of PlayerCharacter, with its one field.
 */
#include "characters/HumanCharacter.h"

#include "platform/scene/ComponentType.h"

KORVO_COMPONENT(HumanCharacter, Base<PlayerCharacter>(), Field("SpectreOnDead", &HumanCharacter::SpectreOnDead))
