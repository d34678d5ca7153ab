#pragma once
// The storage dialog: opening a storage container hands its inventory to the second
// inventory list of the HUD's storage page and opens that page ("InventoryStock");
// CloseStock closes it. The list is reached by the named message "ShowInventory" with an
// InventoryView (the inventory and the list type, "Stock"), so the storage page works with
// whichever inventory list the HUD carries; without a list or a page the step does nothing.

#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class CharacterInventory;

struct InventoryView {
    Ref<CharacterInventory> inventory;
    std::string type;
};

class NPCDialogManager : public Component {
public:
    static constexpr const char* kStockPage = "InventoryStock";
    Ref<GameObject> PlayerItemLoader;
    Ref<GameObject> SecondItemLoader;

    void OpenStock(CharacterInventory* stock);
    void CloseStock();
};
