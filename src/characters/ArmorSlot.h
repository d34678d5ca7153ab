#pragma once
// What a hitbox asks of the equip slot that protects its body part: the armour value of the
// item worn there. The inventory's equip slot (ItemSticker) derives from this; a hitbox whose
// slot is missing, empty or of another kind takes the hit unprotected.

#include "platform/scene/Component.h"

class ArmorSlot : public Component {
public:
    // True when the slot holds an equipped item object; `armor` is then that item's armour
    // value, the fraction of damage it removes.
    virtual bool EquippedArmor(float& armor) const = 0;
};
