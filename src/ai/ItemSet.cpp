/*
 * Registers the fields of a kit wave under their data names.
 */
#include "ai/ItemSet.h"

#include "platform/scene/ComponentType.h"

KORVO_RECORD(ItemSet, Field("Items", &ItemSet::Items), Field("RandomEquipOne", &ItemSet::RandomEquipOne),
             Field("NextTime", &ItemSet::NextTime))
