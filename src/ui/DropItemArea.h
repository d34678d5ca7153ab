#pragma once
// A drop target of the inventory screens: the player's grid ("Inventory") or the ground
// grid ("Ground"). See InventoryScreen::Dropped for what a drop does.

#include <string>

#include "platform/scene/Component.h"
#include "platform/ui/PointerEventData.h"

class DropItemArea : public Component {
public:
    std::string Type = "Inventory";
    void OnDrop(const PointerEventData& e);
};
