/*
 * Builds the item catalogue and answers lookups in it. Awake copies each listed template, along
 * with its equipment and first-person templates, under an inactive holder and stores it at its
 * list position, so list index and ItemIndex agree. Start then registers templates for network
 * spawning and needs the prototypes made by Awake to find what throwable items launch. Lookups by
 * identifier or name scan in order, and the two query messages write their answer into the query
 * they receive.
 */
#include "items/ItemManager.h"

#include <algorithm>

#include "characters/CharacterRequests.h"
#include "items/FPSItemEquipment.h"
#include "items/FPSItemThrow.h"
#include "items/FPSWeaponEquipment.h"
#include "items/ItemData.h"
#include "items/ItemEquipment.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/World.h"

namespace {
// Catalogue copies are data, never networked objects: marked as template copies kept on this
// side, the session neither numbers them as scene objects nor spawns them.
void KeepLocal(GameObject* object) {
    if (!object) return;
    for (NetworkIdentity* identity : object->GetComponentsInChildren<NetworkIdentity>(true)) {
        identity->assetId = object->TemplateName();
        identity->ServerOnly = true;
    }
}
}  // namespace

void ItemManager::Awake() {
    items_.clear();
    ItemEquipments.clear();
    GameObject* holder = world().CreateObject("ItemCatalogue", &transform());
    // Deactivated before the first copy is made, so no copy is created beneath an active parent.
    holder->SetActive(false);
    holder_.Reset(holder);
    for (size_t i = 0; i < ItemsList.size(); ++i) {
        const int index = static_cast<int>(i);
        GameObject* object = world().Instantiate(ItemsList[i], Vector3(0), Quaternion(1, 0, 0, 0), &holder->transform());
        KeepLocal(object);
        ItemData* item = object ? object->GetComponent<ItemData>() : nullptr;
        if (!item) {
            Log::Error("Item catalogue: \"" + ItemsList[i].name + "\" (index " + std::to_string(index) +
                       ") has no ItemData");
            // The empty slot keeps later items at their own index: if entry 1 fails, entry 2 is
            // still found at 2, and GetItem(1) returns null.
            items_.emplace_back();
            continue;
        }
        // The identifier is Suffix followed by the list position, such as Suffix and "7" for index
        // 7. Reordering ItemsList therefore changes which item a stored identifier refers to.
        item->ItemID = Suffix + std::to_string(index);
        item->ItemIndex = index;
        items_.emplace_back(item);
        if (!item->ItemEquip.empty())
            if (GameObject* e = world().Instantiate(item->ItemEquip, Vector3(0), Quaternion(1, 0, 0, 0), &holder->transform())) {
                KeepLocal(e);
                item->EquipPrototype.Reset(e->GetComponent<ItemEquipment>());
            }
        // The equipment copy is made before this exit, so an item with no first-person template
        // still gets its EquipPrototype.
        if (item->ItemFPS.empty()) continue;
        GameObject* fpsObject = world().Instantiate(item->ItemFPS, Vector3(0), Quaternion(1, 0, 0, 0), &holder->transform());
        KeepLocal(fpsObject);
        FPSItemEquipment* fps = fpsObject ? fpsObject->GetComponent<FPSItemEquipment>() : nullptr;
        if (!fps) continue;
        fps->SetItemID(item->ItemID);
        fps->ItemIndex = index;
        item->FPSPrototype.Reset(fps);
        ItemEquipments[index] = item->ItemFPS;
        // A firearm's holding pose replaces the one on its equipment prototype, so the two agree.
        // This needs EquipPrototype to be set already.
        if (auto* gun = dynamic_cast<FPSWeaponEquipment*>(fps))
            if (ItemEquipment* equip = item->EquipPrototype.Get()) equip->UsingType = gun->UsingType;
    }
}

void ItemManager::Start() {
    NetworkManager* manager = NetworkManager::singleton();
    if (!manager) return;
    auto add = [manager](const TemplateRef& ref) {
        if (ref.empty()) return;
        // Keeps a template from being listed twice, for instance when a thrown object is also in
        // ItemsList.
        if (std::find(manager->spawnPrefabs.begin(), manager->spawnPrefabs.end(), ref) == manager->spawnPrefabs.end())
            manager->spawnPrefabs.push_back(ref);
    };
    for (const auto& ref : ItemsList) add(ref);
    for (const auto& item : items_)
        if (ItemData* data = item.Get())
            if (auto* thrower = dynamic_cast<FPSItemThrow*>(data->FPSPrototype.Get())) add(thrower->Item);
}

ItemData* ItemManager::GetItem(int index) const {
    // The index searches return -1 for no match, and this check turns that into null, which lets
    // the lookups below chain the two calls without testing in between.
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<size_t>(index)].Get();
}

int ItemManager::GetIndexByID(std::string_view itemid) const {
    for (int i = 0; i < Count(); ++i)
        if (ItemData* item = GetItem(i); item && item->ItemID == itemid) return i;
    return -1;
}

// Names need not be unique; the entry with the lowest index wins.
int ItemManager::GetIndexByName(std::string_view itemname) const {
    for (int i = 0; i < Count(); ++i)
        if (ItemData* item = GetItem(i); item && item->ItemName == itemname) return i;
    return -1;
}

int ItemManager::GetItemIndexByItemData(const ItemData* item) const { return item ? GetIndexByID(item->ItemID) : -1; }

// Returns the shared catalogue entry, not a new object, so a change to the result is seen by
// everyone who uses that item.
ItemData* ItemManager::CloneItemData(const ItemData* item) const { return item ? GetItemDataByID(item->ItemID) : nullptr; }

ItemData* ItemManager::GetItemDataByID(std::string_view itemid) const { return GetItem(GetIndexByID(itemid)); }

ItemData* ItemManager::GetItemDataByName(std::string_view itemname) const { return GetItem(GetIndexByName(itemname)); }

ItemData* ItemManager::GetItemDataByTemplate(std::string_view templateName) const {
    // Both lists are bounded because items_ is empty until Awake fills it; position i in one
    // matches position i in the other.
    for (size_t i = 0; i < ItemsList.size() && i < items_.size(); ++i)
        if (ItemsList[i].name == templateName) return items_[i].Get();
    return nullptr;
}

TemplateRef ItemManager::GetFPSitem(int index) const {
    auto it = ItemEquipments.find(index);
    return it == ItemEquipments.end() ? TemplateRef{} : it->second;
}

void ItemManager::FindFirearm(const FirearmQuery& query) {
    ItemData* item = GetItem(query.ItemIndex);
    auto* gun = item ? dynamic_cast<FPSWeaponEquipment*>(item->FPSPrototype.Get()) : nullptr;
    if (!gun) {
        // Once per index near the catalogue, once for all others: a sender cannot flood the log.
        const bool near = query.ItemIndex >= -1 && query.ItemIndex < Count() + 16;
        // With 40 items, indices -1 to 55 each get their own log key, while -2 or 56 share the
        // "far" key.
        Log::ErrorOnce(near ? "FindFirearm:" + std::to_string(query.ItemIndex) : std::string("FindFirearm:far"),
                       "Shot with item index " + std::to_string(query.ItemIndex) + " ignored: not a firearm");
        return;
    }
    // Reached only for a firearm; an ignored query keeps the values it arrived with, so the sender
    // must check Found.
    query.Found = true;
    query.ItemID = item->ItemID;
    // A count of 0 is answered as 1, so a firearm's shot has at least one bullet.
    query.BulletNum = gun->BulletNum == 0 ? 1 : gun->BulletNum;
    query.Spread = gun->Spread;
    query.Damage = gun->Damage;
    query.Distance = gun->Distance;
    query.MaxPenetrate = gun->MaxPenetrate;
}

void ItemManager::FindItemTemplate(const ItemTemplateQuery& query) {
    ItemData* item = GetItemDataByID(query.ItemID);
    if (!item) return;
    if (query.Throwing) {
        // An item that is not a throwable leaves query.Item unchanged.
        if (auto* thrower = dynamic_cast<FPSItemThrow*>(item->FPSPrototype.Get())) query.Item = thrower->Item;
    }
    // Placing requests (Throwing false) get no template until a placing tool kind exists.
}

KORVO_COMPONENT(ItemManager, Base<Component>(), Field("ItemsList", &ItemManager::ItemsList),
                Field("Suffix", &ItemManager::Suffix), Message("FindFirearm", &ItemManager::FindFirearm),
                Message("FindItemTemplate", &ItemManager::FindItemTemplate))
