/*
 * Registers DamageBase as a component based on NetworkBehaviour, listing no fields.
 */
#include "characters/DamageBase.h"

#include "platform/scene/ComponentType.h"

KORVO_COMPONENT(DamageBase, Base<NetworkBehaviour>())
