/*
 * Keeps a set of slot widgets matched to the inventory of the local character. Binding is done
 * when the inventory differs from the one last bound, while the contents are looked up on every
 * call, so equipment changes show without any notification.
 */
#include "ui/GUIItemEquippedLoader.h"

#include "items/CharacterInventory.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "ui/GUIItemEquipped.h"
#include "ui/InventoryScreen.h"

void GUIItemEquippedLoader::OnEnable() {
    // The search runs only while the list is empty, so widgets listed in the data or found earlier
    // are kept.
    if (ItemEquippeds.empty())
        for (GUIItemEquipped* slot : gameObject().GetComponentsInChildren<GUIItemEquipped>(true)) ItemEquippeds.emplace_back(slot);
    setup = false;
    UpdateEquippedShortcut();
}

void GUIItemEquippedLoader::UpdateEquippedShortcut() {
    CharacterInventory* inventory = InventoryScreen::Inventory(world());
    if (!inventory) {
        setup = false;
        // Unbinding releases the old character's slots; the refresh below then shows the widgets
        // empty.
        for (const auto& slot : ItemEquippeds)
            if (GUIItemEquipped* s = slot.Get()) s->Bind(nullptr);
    } else if (!setup || boundTo_.Get() != inventory) {
        // Slots belong to one character's inventory, so a new character needs them looked up again
        // by type and tag.
        for (const auto& slot : ItemEquippeds)
            if (GUIItemEquipped* s = slot.Get()) s->Bind(inventory->GetItemSticker(s->Type, s->Tag));
        boundTo_.Reset(inventory);
        setup = true;
    }
    for (const auto& slot : ItemEquippeds)
        if (GUIItemEquipped* s = slot.Get()) s->SetupCollector();
}

KORVO_COMPONENT(GUIItemEquippedLoader, Field("ItemEquippeds", &GUIItemEquippedLoader::ItemEquippeds))
