#pragma once
// A dropped backpack: a pickup that carries a whole inventory text. SyncItemdata exists on
// the server, where the backpack is made; picking it up hands it to the character's owner.

#include <string>
#include <vector>

#include "items/ItemCollector.h"
#include "items/ItemData.h"

class ItemBackpack : public ItemData {
public:
    std::vector<ItemCollector> Items;
    std::string SyncItemdata;

    void SetDropItem(const std::string& text) { SyncItemdata = text; }
    void Pickup(GameObject* character) override;
};
