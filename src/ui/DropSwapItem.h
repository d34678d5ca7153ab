#pragma once
// A cell as a drop target: a drop on an inventory cell swaps entries or equips, on a ground
// cell it drops. See InventoryScreen::Dropped.

#include "platform/scene/Component.h"
#include "platform/ui/PointerEventData.h"

class DropSwapItem : public Component {
public:
    void OnDrop(const PointerEventData& e);
};
