/*
 * Polls the pickups around the local character every frame and rebuilds the grid only when a text
 * key made from them differs from the last one drawn. Hiding the grid forgets both the list and
 * the key.
 */
#include "ui/GUIItemGroundLoader.h"

#include "items/CharacterInventory.h"
#include "items/ItemCollector.h"
#include "items/ItemData.h"
#include "platform/scene/ComponentType.h"
#include "ui/InventoryScreen.h"

void GUIItemGroundLoader::OnDisable() {
    getitems.clear();
    tmp.clear();
    drawn_ = false;
}

void GUIItemGroundLoader::Update() {
    CharacterInventory* inventory = InventoryScreen::Inventory(world());
    if (!inventory) {
        // Without a character the grid is emptied once; after that Draw has set drawn_ and the
        // list is empty, so the frames that follow do nothing.
        if (!getitems.empty() || !drawn_) {
            getitems.clear();
            tmp.clear();
            Draw({}, nullptr);
        }
        return;
    }
    std::vector<std::shared_ptr<ItemCollector>> around = inventory->GetAllItemAround(Radius);
    // The key names each pickup and its count, so taking part of a pile redraws too.
    std::string key;
    for (const auto& e : around) {
        const ItemData* pickup = e->Item.Get();
        // Two of item 7 add "7:2:" and the pickup's address. The address tells apart two pickups
        // of the same item and count.
        key += std::to_string(e->ItemIndex) + ":" + std::to_string(e->Num) + ":" +
               std::to_string(reinterpret_cast<std::uintptr_t>(pickup)) + ",";
    }
    // With nothing around, the key is empty and equals a cleared tmp; drawn_ is what still lets
    // that first empty grid be drawn.
    if (drawn_ && key == tmp) return;
    tmp = key;
    getitems = std::move(around);
    Draw(getitems, nullptr);
}

KORVO_COMPONENT(GUIItemGroundLoader, Base<GUIItemLoader>(), Field("Radius", &GUIItemGroundLoader::Radius))
