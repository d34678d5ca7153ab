/*
 * Links one equipment slot of the local character to a cell widget. Bind chooses the slot, and
 * SetupCollector then looks up what is equipped there and hands it to the cell. The actions work
 * on the entry found by the last SetupCollector, so it has to run again after a Bind or a change
 * of equipment.
 */
#include "ui/GUIItemEquipped.h"

#include "items/CharacterInventory.h"
#include "items/ItemCollector.h"
#include "items/ItemSticker.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "ui/GUIItemCollector.h"
#include "ui/InventoryScreen.h"

void GUIItemEquipped::Awake() {
    // A cell assigned in the data wins; otherwise the one on the same object is used.
    if (!guiItem) guiItem.Reset(GetComponent<GUIItemCollector>());
}

void GUIItemEquipped::Bind(ItemSticker* slot) {
    CurrentSticker.Reset(slot);
    // The old entry belonged to the previous slot, so it is dropped at once and no action can
    // reach it before the next SetupCollector.
    CurrentItemCollector.reset();
}

void GUIItemEquipped::SetupCollector() {
    CharacterInventory* inventory = InventoryScreen::Inventory(world());
    ItemSticker* slot = CurrentSticker.Get();
    CurrentItemCollector = inventory && slot ? inventory->GetItemCollectorByEquipIndex(slot->Index) : nullptr;
    // A null entry is passed on too, which is what blanks the cell once the slot is emptied.
    if (GUIItemCollector* cell = guiItem.Get()) cell->Set(CurrentItemCollector, inventory, "Equipped");
}

void GUIItemEquipped::Toggle() {
    CharacterInventory* inventory = InventoryScreen::Inventory(world());
    // An entry already in use is left alone, so pressing its slot again does not put it away.
    if (inventory && CurrentItemCollector && !CurrentItemCollector->InUse) inventory->ToggleUseEquipped(CurrentItemCollector);
}

void GUIItemEquipped::DropBackToInventory() { InventoryScreen::Unequip(world(), CurrentItemCollector); }

void GUIItemEquipped::DropToGround() {
    // The entry's full count is passed, so the whole stack is dropped.
    if (CurrentItemCollector) InventoryScreen::Drop(world(), CurrentItemCollector, CurrentItemCollector->Num);
}

KORVO_COMPONENT(GUIItemEquipped, Field("Tag", &GUIItemEquipped::Tag), Field("Type", &GUIItemEquipped::Type),
                Field("guiItem", &GUIItemEquipped::guiItem), Message("Toggle", &GUIItemEquipped::Toggle),
                Message("DropBackToInventory", &GUIItemEquipped::DropBackToInventory),
                Message("DropToGround", &GUIItemEquipped::DropToGround))
