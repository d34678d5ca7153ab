/*
 * Registers the marker component, which has no fields to set.
 */
#include "ai/SubSpawner.h"

#include "platform/scene/ComponentType.h"

KORVO_COMPONENT(SubSpawner)
