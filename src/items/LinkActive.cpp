/*
 * Hands a link item to the picking player and opens its page on that player's device. Pickup runs
 * the item's removal and sends a catalogue index; TargetOpenLink resolves that index in the local
 * catalogue and checks the address before opening it.
 */
#include "items/LinkActive.h"

#include "characters/CharacterSystem.h"
#include "core/Korvo.h"
#include "items/ItemManager.h"
#include "platform/device/Device.h"
#include "platform/scene/ComponentType.h"

bool LinkActive::IsOpenable(const std::string& url) {
    return url.rfind("https://", 0) == 0 && Device::IsAllowedWebAddress(url);
}

void LinkActive::Pickup(GameObject* characterObject) {
    CharacterSystem* character = TakePickup(characterObject);
    if (!character) return;
    // Sent before the removal below on the same reliable channel, so it arrives first.
    const std::int64_t connection = character->connectionToClient();
    // ItemIndex is passed by value, so the call does not depend on this object outliving
    // RemoveItem.
    if (connection != kNoConnection) SendTo(connection, &LinkActive::TargetOpenLink, ItemIndex);
    character->PickupItemCallback(ItemID, GetNumTag(), GetQuantity());
    RemoveItem();
}

void LinkActive::TargetOpenLink(int itemIndex) {
    if (Korvo::dedicatedManager()) return;  // a headless server has no browser
    ItemManager* items = Korvo::itemManager().Get();
    ItemData* entry = items ? items->GetItem(itemIndex) : nullptr;
    // The cast of a null entry is null too, so a missing catalogue and an entry of another kind
    // end in the same warning.
    auto* link = dynamic_cast<LinkActive*>(entry);
    if (!link) {
        Log::Warning("TargetOpenLink: item index " + std::to_string(itemIndex) + " is not a link item");
        return;
    }
    if (!IsOpenable(link->Link)) {
        Log::Warning("Link item \"" + link->ItemName + "\" has no https address; nothing opened");
        return;
    }
    Device::OpenUrl(link->Link);
}

KORVO_COMPONENT(LinkActive, Base<ItemData>(), Field("Link", &LinkActive::Link))
KORVO_NETWORK(LinkActive, NetTarget(&LinkActive::TargetOpenLink, "TargetOpenLink"))
