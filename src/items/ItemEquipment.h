#pragma once
// Base of everything attached to a character's body when an item is equipped. Action shows
// an attack to other players; the base shows nothing.

#include <cstdint>

#include "items/EquipType.h"
#include "platform/math/Math.h"
#include "platform/scene/Component.h"

class ItemEquipment : public Component {
public:
    EquipType itemType = EquipType::None;
    bool AutoToggle = false;
    bool AutoEquip = false;
    int UsingType = -1;  // holding pose reported when attached; negative: none
    float Armor = 0.0f;  // fraction of damage removed at a hit zone linked to this slot
    int InventoryPlus = 0;

    virtual void Action(Vector3 direction, std::uint8_t num, std::uint8_t spread, std::uint8_t seed);
};
