/*
 * Follows the playing character's inventory before each base update. A change of inventory clears
 * drawn_, and losing it draws an empty list at once.
 */
#include "ui/GUIPlayerItemLoader.h"

#include "items/CharacterInventory.h"
#include "platform/scene/ComponentType.h"
#include "ui/InventoryScreen.h"

void GUIPlayerItemLoader::Update() {
    CharacterInventory* inventory = InventoryScreen::Inventory(world());
    if (inventory != currentInventory.Get()) {
        currentInventory.Reset(inventory);
        drawn_ = false;
        if (!inventory) Draw({}, nullptr);
    }
    GUIItemLoader::Update();
}

KORVO_COMPONENT(GUIPlayerItemLoader, Base<GUIItemLoader>())
