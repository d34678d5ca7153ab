#pragma once
// One kind of place in the loot table ("Village", "Open"): how many draws each of its spots
// gets and the weighted lines they are drawn from.

#include <string>
#include <vector>

#include "match/LootEntry.h"
#include "platform/scene/FieldCodec.h"

struct LootZone {
    std::string Zone;
    int DrawsMin = 1;  // draws per spot, from DrawsMin to DrawsMax inclusive
    int DrawsMax = 1;
    std::vector<LootEntry> Entries;
};
KORVO_DECLARE_RECORD(LootZone);
