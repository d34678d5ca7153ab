#pragma once
// Base of every item shown in the first-person hands. It lives under the first-person
// anchor of the inventory on the machine that controls the character and receives the
// trigger and reload calls of the player controller or of an opponent.

#include <memory>
#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/FieldCodec.h"

struct ItemCollector;
class Animator;
class AudioSource;
class CharacterSystem;
class CharacterInventory;
class ItemData;

class FPSItemEquipment : public Component {
public:
    std::string ItemID;
    int ItemIndex = 0;
    std::string Info;
    std::weak_ptr<ItemCollector> CollectorSlot;
    bool OnFire1 = false;
    bool OnFire2 = false;
    bool IsVisible = true;

    virtual void Trigger() { OnFire1 = true; }
    virtual void Trigger2() { OnFire2 = true; }
    virtual void OnTriggerRelease() { OnFire1 = false; }
    virtual void OnTrigger2Release() { OnFire2 = false; }
    virtual bool Reload() { return true; }
    virtual void ReloadComplete() {}
    virtual void OnAction() {}

    // Draws or hides every renderer of the model; IsVisible is left alone.
    void Hide(bool visible);
    void SetItemID(const std::string& id) { ItemID = id; }

protected:
    // What every item in the hands finds when it starts: its own animator and sound source,
    // the character it belongs to (the root's), and that character's player controller.
    struct HandsLinks {
        Ref<Animator> animator;
        Ref<AudioSource> audioSource;
        Ref<CharacterSystem> character;
        Ref<Component> fpsController;
    };
    HandsLinks FindHandsLinks() const;
    // The inventory of `character`, or nullptr.
    static CharacterInventory* InventoryOf(const CharacterSystem* character);
    // The catalogue's definition of an item template (ammunition, a consumable), or nullptr.
    static ItemData* CatalogueItem(const TemplateRef& item);
};
