#pragma once
// An equipment slot widget: shows the entry the local character wears in the slot named by
// Type and Tag (a primary gun slot has two, "Back1" and "Back2").

#include <memory>
#include <string>

#include "items/EquipType.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

struct ItemCollector;
class GUIItemCollector;
class ItemSticker;

class GUIItemEquipped : public Component {
public:
    std::shared_ptr<ItemCollector> CurrentItemCollector;
    Ref<ItemSticker> CurrentSticker;
    std::string Tag;
    EquipType Type = EquipType::None;
    Ref<GUIItemCollector> guiItem;

    // Binds the widget to the character's slot (no slot: nothing shown).
    void Bind(ItemSticker* slot);
    // Shows the entry equipped in the bound slot now.
    void SetupCollector();
    // Takes the slot's entry into the hands / unequips it / drops it.
    void Toggle();
    void DropBackToInventory();
    void DropToGround();

protected:
    void Awake() override;
};
