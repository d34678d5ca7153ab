/*
 * Manages the item models parented under an equip slot. The transform's child list is the sole
 * record of what is attached: each query walks the direct children afresh. The emptiness test and
 * the equipment lookup pass over children already being destroyed, and the armour query relies on
 * that lookup.
 */
#include "items/ItemSticker.h"

#include <vector>

#include "items/FPSItemEquipment.h"
#include "items/ItemCollector.h"
#include "items/ItemEquipment.h"
#include "platform/render/MeshRenderer.h"
#include "platform/scene/World.h"

// First-person items count here but not in GetEquipped, so a slot can be occupied while
// GetEquipped returns null.
bool ItemSticker::IsEmpty() const {
    for (Transform* child : transform().children()) {
        GameObject& o = child->gameObject();
        if (o.IsBeingDestroyed()) continue;
        if (o.GetComponent<ItemEquipment>() || o.GetComponent<FPSItemEquipment>()) return false;
    }
    return true;
}

// Reaches the renderers present at the time of the call; a model attached later is not adjusted by
// it.
void ItemSticker::Visible(bool visible) {
    for (Transform* child : transform().children())
        for (MeshRenderer* r : child->gameObject().GetComponentsInChildren<MeshRenderer>(true)) r->SetEnabled(visible);
    IsVisible = visible;
}

ItemEquipment* ItemSticker::GetEquipped() const {
    for (Transform* child : transform().children())
        if (!child->gameObject().IsBeingDestroyed())
            if (auto* e = child->gameObject().GetComponent<ItemEquipment>()) return e;
    return nullptr;
}

void ItemSticker::DestroyAttached(bool equipment, bool firstPerson) {
    // Collected first, because detaching a child changes the list being walked.
    std::vector<GameObject*> doomed;
    for (Transform* child : transform().children()) {
        GameObject& o = child->gameObject();
        if ((equipment && o.GetComponent<ItemEquipment>()) || (firstPerson && o.GetComponent<FPSItemEquipment>()))
            doomed.push_back(&o);
    }
    for (GameObject* o : doomed) {
        // Detached at once, so later scans of the slot no longer meet it.
        o->transform().SetParent(nullptr);
        world().Destroy(o);
    }
}

// When nothing is worn, armor keeps the caller's value.
bool ItemSticker::EquippedArmor(float& armor) const {
    ItemEquipment* e = GetEquipped();
    if (!e) return false;
    armor = e->Armor;
    return true;
}

KORVO_COMPONENT(ItemSticker, Base<ArmorSlot>(), Field("equipType", &ItemSticker::equipType), Field("Tag", &ItemSticker::Tag),
                Field("RotationOffset", &ItemSticker::RotationOffset), Field("IsVisible", &ItemSticker::IsVisible))
