/*
 * Turns what the player does on the inventory screens into calls on the local character and its
 * inventory. The class keeps no state: each action looks the two up again, so a death or a change
 * of character counts from the next call. Drop, Use and Unequip accept an entry only if IsOwn
 * finds it in the current inventory. Dropped sorts a drag by source and target, then hands it to
 * those actions, to PickUp or straight to the inventory.
 */
#include "ui/InventoryScreen.h"

#include <algorithm>

#include "characters/CharacterSystem.h"
#include "control/PlayingCharacter.h"
#include "items/CharacterInventory.h"
#include "items/ItemCollector.h"
#include "items/ItemData.h"
#include "items/ItemSticker.h"
#include "ui/GUIItemCollector.h"
#include "ui/GUIItemEquipped.h"
#include "ui/TooltipTrade.h"

// A character that is dead or has no HP left counts as none, which turns off the actions built on
// this lookup.
CharacterSystem* InventoryScreen::Character(World& world) {
    CharacterSystem* character = PlayingCharacter::Find(world);
    return character && character->IsAlive && character->HP.Get() > 0 ? character : nullptr;
}

CharacterInventory* InventoryScreen::Inventory(World& world) {
    CharacterSystem* character = Character(world);
    // The cast gives null for an inventory of another type, which the callers treat like having no
    // inventory.
    return character ? dynamic_cast<CharacterInventory*>(character->inventory.Get()) : nullptr;
}

bool InventoryScreen::IsOwn(World& world, const std::shared_ptr<ItemCollector>& entry) {
    CharacterInventory* inventory = Inventory(world);
    // Compares the shared pointers, not the contents, so an equal-looking entry from elsewhere is
    // not accepted.
    return inventory && entry && std::find(inventory->Items.begin(), inventory->Items.end(), entry) != inventory->Items.end();
}

bool InventoryScreen::PickUp(World& world, const GUIItemCollector& ground) {
    CharacterSystem* character = Character(world);
    GameObject* pickup = ground.PickupObject();
    if (!character || !pickup) return false;
    character->Interactive(pickup);
    return true;
}

bool InventoryScreen::Drop(World& world, const std::shared_ptr<ItemCollector>& entry, int num) {
    CharacterInventory* inventory = Inventory(world);
    // An entry without units is refused before the clamp, whose upper bound must not fall below 1.
    if (!inventory || !IsOwn(world, entry) || entry->Num <= 0) return false;
    // From a stack of 7, a request for 0 drops 1 and a request for 20 drops 7.
    inventory->DropItemByCollector(entry, std::clamp(num, 1, entry->Num));
    return true;
}

bool InventoryScreen::Use(World& world, const std::shared_ptr<ItemCollector>& entry) {
    CharacterInventory* inventory = Inventory(world);
    if (!inventory || !IsOwn(world, entry)) return false;
    // An EquipIndex of -1 marks an entry that is not equipped. One already in use is left alone,
    // yet the call still returns true.
    if (entry->EquipIndex == -1) inventory->EquipItemByCollector(entry);
    else if (!entry->InUse) inventory->ToggleUseEquipped(entry);
    return true;
}

bool InventoryScreen::Unequip(World& world, const std::shared_ptr<ItemCollector>& entry) {
    CharacterInventory* inventory = Inventory(world);
    if (!inventory || !IsOwn(world, entry) || entry->EquipIndex == -1) return false;
    inventory->UnEquipItem(entry);
    return true;
}

void InventoryScreen::Dropped(World& world, GameObject* dragged, const std::string& areaType, GUIItemCollector* onCell,
                              GUIItemEquipped* onSlot) {
    CharacterInventory* inventory = Inventory(world);
    if (!inventory || !dragged) return;
    GUIItemEquipped* fromSlot = dragged->GetComponent<GUIItemEquipped>();
    // A widget carrying both components counts as a slot, so past the checks below exactly one of
    // fromSlot and fromCell is set.
    GUIItemCollector* fromCell = fromSlot ? nullptr : dragged->GetComponent<GUIItemCollector>();
    if (fromSlot && !fromSlot->CurrentItemCollector) return;
    if (fromCell && !fromCell->HasEntry()) return;
    if (!fromSlot && !fromCell) return;
    // A slot widget wins over a cell, and a cell's own Type wins over the type of the area around
    // it.
    const std::string target = onSlot ? "Slot" : (onCell ? onCell->Type : areaType);

    if (onSlot) {
        ItemSticker* slot = onSlot->CurrentSticker.Get();
        if (!slot) return;
        if (fromSlot) {
            // A slot dropped on itself, or one without a sticker, has nothing to swap.
            if (fromSlot == onSlot || !fromSlot->CurrentSticker) return;
            inventory->SwapEquppedSticker(slot, fromSlot->CurrentSticker.Get());
        } else if (fromCell->Type == "Inventory") {
            // The toggle runs only after a successful equip and only if the entry is not in use by
            // then, so an item already in use is not toggled.
            if (inventory->EquipItemToStickerByCollector(fromCell->Item, slot) && !fromCell->Item->InUse)
                inventory->ToggleUseEquipped(fromCell->Item);
        } else if (fromCell->Type == "Ground") {
            // Equipped into this slot when the server's copy of it arrives.
            inventory->stickerTarget.Reset(slot);
            // The target slot is set first, so it is in place before the pickup is requested.
            PickUp(world, *fromCell);
        }
        return;
    }
    if (target == "Inventory") {
        if (fromSlot) {
            // On a cell: that entry goes into the dragged slot; on the grid: the slot's entry back.
            if (!onCell || !onCell->HasEntry() || !fromSlot->CurrentSticker ||
                !inventory->EquipItemToStickerByCollector(onCell->Item, fromSlot->CurrentSticker.Get()))
                Unequip(world, fromSlot->CurrentItemCollector);
        } else if (fromCell->Type == "Ground") {
            PickUp(world, *fromCell);
        } else if (fromCell->Type == "Inventory" && onCell && onCell->HasEntry() && onCell != fromCell &&
                   IsOwn(world, onCell->Item)) {
            // Both cells hold entries here and are different. The target is checked with IsOwn as
            // well, since a cell's Type alone does not show whose entry it holds.
            inventory->SwarpCollector(fromCell->Item, onCell->Item);
        }
    } else if (target == "Ground") {
        const std::shared_ptr<ItemCollector> entry = fromSlot ? fromSlot->CurrentItemCollector : fromCell->Item;
        // A ground cell let go over the ground stays as it is; only slots and inventory cells go
        // on to be dropped.
        if (fromCell && fromCell->Type != "Inventory") return;
        // A stack of 5 opens the dialog and nothing is dropped yet. A single unit, or a stack when
        // no dialog is found, is dropped whole.
        if (entry->Num > 1) {
            if (TooltipTrade* dialog = TooltipTrade::Find(world)) {
                dialog->OpenDrop(entry);
                return;
            }
        }
        Drop(world, entry, entry->Num);
    }
}
