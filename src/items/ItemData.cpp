/*
 * Carries a world pickup from waking to removal. Awake and Start both try to copy the identifier
 * and index of the matching catalogue entry. A pickup request on the server then passes
 * TakePickup, which checks and claims the object, before the contents go to the character and the
 * object is destroyed. Quantity and tag are held as unsigned synced values and cast back to int
 * when read.
 */
#include "items/ItemData.h"

#include "characters/CharacterSystem.h"
#include "core/Korvo.h"
#include "core/Localization.h"
#include "items/ItemEquipment.h"
#include "items/ItemManager.h"
#include "platform/audio/AudioClip.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/World.h"

ItemEquipment* ItemData::Equipment() const { return EquipPrototype.Get(); }

CharacterSystem* ItemData::TakePickup(GameObject* characterObject) {
    if (!characterObject) return nullptr;
    // Before the server check: a taken pickup is already unspawned while it waits to be freed.
    if (taken_ || gameObject().IsBeingDestroyed()) {
        Log::Warning("Pickup of \"" + gameObject().name() + "\" refused: already taken");
        return nullptr;
    }
    if (!isServer()) return nullptr;
    CharacterSystem* character = characterObject->GetComponent<CharacterSystem>();
    if (!character || !character->IsAlive || character->HP.Get() == 0) {
        Log::Warning("Pickup of \"" + gameObject().name() + "\" refused: no live character");
        return nullptr;
    }
    // Measured from the eye, not the feet; a distance of exactly kPickupReach still passes.
    const float distance = Math::Distance(character->EyePoint(), transform().position());
    if (distance > kPickupReach) {
        Log::Warning("Pickup of \"" + gameObject().name() + "\" refused: " + std::to_string(distance) + " m away");
        return nullptr;
    }
    // Set only after every check has passed, so a refused request leaves the pickup available.
    // Nothing here resets it, so the caller must go on to deliver the contents and remove the
    // object.
    taken_ = true;
    return character;
}

void ItemData::Pickup(GameObject* characterObject) {
    CharacterSystem* character = TakePickup(characterObject);
    if (!character) return;
    character->PickupItemCallback(ItemID, GetNumTag(), GetQuantity());
    RemoveItem();
}

void ItemData::StampFromCatalogue() {
    ItemManager* items = Korvo::itemManager().Get();
    // An identifier already set ends the call, so the second try from Start changes nothing once
    // the first has succeeded. With no manager or no match the pickup stays as it was.
    if (!items || !ItemID.empty()) return;
    // By the template it was made from; a pickup placed in a scene without one, by name.
    ItemData* entry = items->GetItemDataByTemplate(gameObject().TemplateName());
    if (!entry) entry = items->GetItemDataByName(ItemName);
    if (!entry) return;
    ItemID = entry->ItemID;
    ItemIndex = entry->ItemIndex;
}

void ItemData::Awake() {
    // Overwrites the synced quantity, so SetupDrop has to run after this for its count to last.
    Quantity = static_cast<std::uint32_t>(QuantityData);
    StampFromCatalogue();
}

void ItemData::Start() { StampFromCatalogue(); }

void ItemData::SetupDrop(int numtag, int num) {
    // Before its spawn a new pickup is nobody's; a pure client never sets one up.
    if (NetworkManager* m = NetworkManager::singleton(); m && m->isClientActive() && !m->isServerActive()) return;
    // A tag of -1 is stored as 4294967295, and GetNumTag casts it back to -1.
    NumTag = static_cast<std::uint32_t>(numtag);
    Quantity = static_cast<std::uint32_t>(num);
}

void ItemData::RemoveItem() {
    // On a running server the network manager destroys the object; otherwise it is removed from
    // this world alone.
    if (NetworkManager* manager = NetworkManager::singleton(); manager && manager->isServerActive())
        manager->DestroyNetworked(&gameObject());
    else
        world().Destroy(&gameObject());
}

std::string ItemData::GetInfo() {
    ItemName = Localization::Get(ItemName);
    std::string hint = Localization::Get("GetUp") + "\n" + ItemName + " x " + std::to_string(GetQuantity());
    if (GameObject* hud = Korvo::Hud().Object()) world().SendMessage(*hud, "ShowInfo", hint);
    return hint;
}

KORVO_COMPONENT(ItemData, Base<NetworkBehaviour>(), Field("ImageSprite", &ItemData::ImageSprite),
                Field("ItemName", &ItemData::ItemName), Field("Description", &ItemData::Description),
                Field("Price", &ItemData::Price), Field("Quantity", &ItemData::QuantityData), Field("Stack", &ItemData::Stack),
                Field("UniqueItem", &ItemData::UniqueItem), Field("HideOnUse", &ItemData::HideOnUse),
                Field("ItemFPS", &ItemData::ItemFPS), Field("ItemEquip", &ItemData::ItemEquip),
                Field("SoundPickup", &ItemData::SoundPickup), Field("SavePreviousUse", &ItemData::SavePreviousUse),
                Message("Pickup", &ItemData::Pickup))

KORVO_NETWORK(ItemData)
