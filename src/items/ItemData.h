#pragma once
// An item definition and, on a world object tagged "Item", a pickup of it. The catalogue
// (ItemManager) holds one definition per item; inventories refer to those, never to pickups.
//
// Picking up runs on the server only, for a live character whose eye point is within
// kPickupReach of the pickup, and at most once per pickup even before its destruction
// takes effect at the end of the frame.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/assets/PictureRef.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/scene/FieldCodec.h"

class AudioClip;
class FPSItemEquipment;
class ItemEquipment;

class ItemData : public NetworkBehaviour {
public:
    // The 3 m interaction ray plus a margin for the pickup's size and the eye offset.
    static constexpr float kPickupReach = 4.5f;

    PictureRef ImageSprite;
    std::string ItemName;
    std::string Description;
    int Price = 0;
    bool Stack = true;
    bool UniqueItem = false;
    bool HideOnUse = true;
    TemplateRef ItemFPS;
    TemplateRef ItemEquip;
    SyncVar<std::uint32_t> Quantity{this, 0x01, 1u};
    SyncVar<std::uint32_t> NumTag{this, 0x02, static_cast<std::uint32_t>(-1)};
    std::shared_ptr<const AudioClip> SoundPickup;
    std::string ItemID;
    int ItemIndex = 0;
    bool SavePreviousUse = true;

    int GetQuantity() const { return static_cast<int>(Quantity.Get()); }
    int GetNumTag() const { return static_cast<int>(NumTag.Get()); }

    // The catalogue's unspawned copies of this item's first-person and equipment templates
    // (set on catalogue entries only); what inventories read kinds and flags from.
    Ref<FPSItemEquipment> FPSPrototype;
    Ref<ItemEquipment> EquipPrototype;
    ItemEquipment* Equipment() const;

    // Server: the "Pickup" message handler.
    virtual void Pickup(GameObject* character);
    void SetupDrop(int numtag, int num);
    void RemoveItem();
    // Localizes ItemName in place and returns the hint "<GetUp>\n<name> x <quantity>"; the
    // HUD shows it at the pickup when one is there.
    std::string GetInfo();

    // Data files set the pickup's starting quantity through this; applied when it wakes.
    int QuantityData = 1;

protected:
    void Awake() override;
    // The registry may be filled after a scene's pickups wake: their first step tries again.
    void Start() override;
    // A pickup carries the identifier and index of its catalogue entry.
    void StampFromCatalogue();
    // Server-side checks shared by the pickup kinds: returns the character core, or null
    // (logged) when the request is refused. Marks the pickup taken.
    class CharacterSystem* TakePickup(GameObject* character);
    bool taken_ = false;
};
