#pragma once
// One line of a loot zone's weighted table: an item of the catalogue, how likely it is drawn
// against the other lines of its zone, how many units its pickup holds, and for a firearm
// how many units of its own ammunition lie beside it (the ammunition item is the one the
// weapon loads, so it always matches).

#include <vector>

#include "core/LevelType.h"
#include "platform/scene/FieldCodec.h"

struct LootEntry {
    TemplateRef Item;              // the item's template, as listed in the catalogue
    float Weight = 1.0f;           // relative chance within the zone; 0 or less: never drawn
    int Quantity = 0;              // units in the pickup; 0: the item's own Quantity
    int AmmoQuantity = 0;          // units of the weapon's ammunition beside it; 0: none
    std::vector<LevelType> Modes;  // the modes that use this item; empty: every mode
};
KORVO_DECLARE_RECORD(LootEntry);
