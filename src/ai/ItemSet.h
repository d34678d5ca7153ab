#pragma once
// One wave of a bot's starter kit: the items (catalogue templates, "items/AssaultRifle"),
// whether one drawn at random or all of them are given, and the wait before the next wave.

#include <string>
#include <vector>

#include "platform/scene/FieldCodec.h"

struct ItemSet {
    std::vector<std::string> Items;
    bool RandomEquipOne = true;
    float NextTime = 60.0f;
    bool operator==(const ItemSet&) const = default;
};
KORVO_DECLARE_RECORD(ItemSet);
