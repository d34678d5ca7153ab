/*
 * Claims a dropped backpack through TakePickup, hands its stored inventory text to the character,
 * and then removes the backpack from the world.
 */
#include "items/ItemBackpack.h"

#include "characters/CharacterSystem.h"
#include "platform/scene/ComponentType.h"

void ItemBackpack::Pickup(GameObject* characterObject) {
    CharacterSystem* character = TakePickup(characterObject);
    if (!character) return;
    character->PickupItemBackpackCallback(SyncItemdata);
    RemoveItem();
}

KORVO_COMPONENT(ItemBackpack, Base<ItemData>(), Field("SyncItemdata", &ItemBackpack::SyncItemdata))
KORVO_NETWORK(ItemBackpack)
