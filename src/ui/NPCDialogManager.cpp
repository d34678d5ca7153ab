#include "ui/NPCDialogManager.h"

#include "items/CharacterInventory.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "ui/PanelsManager.h"

void NPCDialogManager::OpenStock(CharacterInventory* stock) {
    if (!stock) return;
    if (GameObject* list = SecondItemLoader.Get())
        world().SendMessage(*list, "ShowInventory", InventoryView{Ref<CharacterInventory>(stock), "Stock"});
    PanelsManager::OpenInTheScene(world(), kStockPage);
}

void NPCDialogManager::CloseStock() { PanelsManager::CloseInTheScene(world(), kStockPage); }

KORVO_COMPONENT(NPCDialogManager, Field("PlayerItemLoader", &NPCDialogManager::PlayerItemLoader),
                Field("SecondItemLoader", &NPCDialogManager::SecondItemLoader),
                Message("CloseStock", &NPCDialogManager::CloseStock))
