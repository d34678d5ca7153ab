/*
 * Points the inherited grid at the inventory it is handed and draws it at once; the base class
 * then follows later changes.
 */
#include "ui/GUIIStockItemLoader.h"

#include "items/CharacterInventory.h"
#include "platform/scene/ComponentType.h"

void GUIIStockItemLoader::OpenInventory(CharacterInventory* inventory, const std::string& type) {
    currentInventory.Reset(inventory);
    Type = type;
    drawn_ = false;
    UpdateGUIInventory();
}

KORVO_COMPONENT(GUIIStockItemLoader, Base<GUIItemLoader>())
