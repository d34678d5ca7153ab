/*
 * Empties an entry; InventoryIndex and ItemIndex become -1, not their initial 0.
 */
#include "items/ItemCollector.h"

#include "items/ItemData.h"

void ItemCollector::Clear() {
    Item.Reset();
    InUse = false;
    NumTag = -1;
    Shortcut = -1;
    EquipIndex = -1;
    InventoryIndex = -1;
    ItemIndex = -1;
}
