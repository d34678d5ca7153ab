/*
 * Registers the fields of a loot line by name, so that data can fill them.
 */
#include "match/LootEntry.h"

#include "platform/scene/ComponentType.h"

KORVO_RECORD(LootEntry, Field("Item", &LootEntry::Item), Field("Weight", &LootEntry::Weight),
             Field("Quantity", &LootEntry::Quantity), Field("AmmoQuantity", &LootEntry::AmmoQuantity),
             Field("Modes", &LootEntry::Modes))
