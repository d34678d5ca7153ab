/*
 * Connects a storage container with the page that displays it, passing the inventory by message
 * and opening or closing the page through whichever switcher of the scene holds it, or else
 * through the HUD.
 */
#include "ui/NPCDialogManager.h"

#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "ui/PanelsManager.h"

void NPCDialogManager::OpenStock(CharacterInventory* stock) {
    if (!stock) return;
    // The list receives its inventory before the page is opened, so the request to show it does
    // not come after the page.
    if (GameObject* list = SecondItemLoader.Get())
        world().SendMessage(*list, "ShowInventory", InventoryView{Ref<CharacterInventory>(stock), "Stock"});
    // The storage page is the HUD's (a switcher holding one of that name is used first).
    if (PanelsManager::WithPage(world(), kStockPage)) PanelsManager::OpenInTheScene(world(), kStockPage);
    else if (GameObject* hud = Korvo::Hud().Object()) world().SendMessage(*hud, "OpenPanelByName", std::string(kStockPage));
}

void NPCDialogManager::CloseStock() {
    // Takes the same route as OpenStock, so the close reaches the switcher that did the opening.
    // The list is not told to let go of its inventory.
    if (PanelsManager::WithPage(world(), kStockPage)) PanelsManager::CloseInTheScene(world(), kStockPage);
    else if (GameObject* hud = Korvo::Hud().Object()) world().SendMessage(*hud, "ClosePanelByName", std::string(kStockPage));
}

KORVO_COMPONENT(NPCDialogManager, Field("PlayerItemLoader", &NPCDialogManager::PlayerItemLoader),
                Field("SecondItemLoader", &NPCDialogManager::SecondItemLoader),
                Message("CloseStock", &NPCDialogManager::CloseStock))
