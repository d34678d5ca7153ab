#pragma once
// An equip slot: a point on a character's body where item models are attached as children.
// As an ArmorSlot it tells the hitboxes linked to it how much damage the worn item removes.

#include <memory>
#include <string>

#include "characters/ArmorSlot.h"
#include "items/EquipType.h"
#include "platform/math/Math.h"

struct ItemCollector;
class ItemEquipment;

class ItemSticker : public ArmorSlot {
public:
    int Index = 0;
    EquipType equipType = EquipType::None;
    std::shared_ptr<ItemCollector> itemCollector;
    std::string Tag;
    Vector3 RotationOffset{0, 0, 0};
    int ItemIndex = -1;
    bool IsVisible = true;

    // No attached model (equipment or first-person item) that is not being destroyed.
    bool IsEmpty() const;
    void Visible(bool visible);
    ItemEquipment* GetEquipped() const;
    // Detaches and destroys every attached equipment object (and, when `firstPerson`, every
    // first-person item).
    void DestroyAttached(bool equipment, bool firstPerson);

    bool EquippedArmor(float& armor) const override;
};
