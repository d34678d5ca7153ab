#pragma once
// One inventory entry. `Item` is always the catalogue's own definition, never a pickup.

#include "platform/scene/Object.h"

class ItemData;

struct ItemCollector {
    Ref<ItemData> Item;
    int Num = 0;
    int NumTag = -1;
    bool Active = false;
    int Shortcut = -1;
    int EquipIndex = -1;
    int EquipMod = -1;
    bool InUse = false;
    int InventoryIndex = 0;
    int ItemIndex = 0;

    // Forgets the item; keeps Num, Active and EquipMod.
    void Clear();
};
