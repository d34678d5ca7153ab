/*
 * Registers the spot's zone as a field that data can set.
 */
#include "match/LootSpot.h"

#include "platform/scene/ComponentType.h"

KORVO_COMPONENT(LootSpot, Field("Zone", &LootSpot::Zone))
