/*
 * Registers a loot zone's name, draw range and entries as named fields.
 */
#include "match/LootZone.h"

#include "platform/scene/ComponentType.h"

KORVO_RECORD(LootZone, Field("Zone", &LootZone::Zone), Field("DrawsMin", &LootZone::DrawsMin),
             Field("DrawsMax", &LootZone::DrawsMax), Field("Entries", &LootZone::Entries))
