/*
 * Registers an empty component type, so that scene objects can carry it.
 */
#include "items/ItemPickup.h"

#include "platform/scene/ComponentType.h"

KORVO_COMPONENT(ItemPickup, Base<Component>())
