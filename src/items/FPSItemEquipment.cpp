/*
 * Gives items in the hands their shared lookups: the components around them, the character's
 * inventory and the catalogue entry of a template. Derived items take the component links once, at
 * start, but ask for the inventory and the entry again at each use, and must handle nullptr from
 * both.
 */
#include "items/FPSItemEquipment.h"

#include "characters/CharacterSystem.h"
#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "items/ItemManager.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/render/MeshRenderer.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"

void FPSItemEquipment::Hide(bool visible) {
    for (MeshRenderer* r : gameObject().GetComponentsInChildren<MeshRenderer>(true)) r->SetEnabled(visible);
}

// The animator and sound source are searched from this object, the character and controller from
// the root. The controller is matched by type name, so its class need not be included; of several
// matches the last one stays.
FPSItemEquipment::HandsLinks FPSItemEquipment::FindHandsLinks() const {
    HandsLinks links;
    links.animator.Reset(GetComponentInChildren<Animator>(true));
    links.audioSource.Reset(GetComponentInChildren<AudioSource>(true));
    GameObject& top = transform().root().gameObject();
    links.character.Reset(top.GetComponentInChildren<CharacterSystem>(true));
    for (Component* c : top.GetComponentsInChildren<Component>(true))
        if (c->Type() && c->Type()->name == "FPSController") links.fpsController.Reset(c);
    return links;
}

// An inventory of another class also gives nullptr, through the dynamic_cast.
CharacterInventory* FPSItemEquipment::InventoryOf(const CharacterSystem* character) {
    return character ? dynamic_cast<CharacterInventory*>(character->inventory.Get()) : nullptr;
}

ItemData* FPSItemEquipment::CatalogueItem(const TemplateRef& item) {
    ItemManager* items = Korvo::itemManager().Get();
    return items && !item.empty() ? items->GetItemDataByTemplate(item.name) : nullptr;
}

KORVO_COMPONENT(FPSItemEquipment, Base<Component>(), Field("ItemID", &FPSItemEquipment::ItemID),
                Field("IsVisible", &FPSItemEquipment::IsVisible))
