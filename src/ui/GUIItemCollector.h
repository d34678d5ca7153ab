#pragma once
// One cell of an inventory screen: the entry it shows (an inventory entry, or for "Ground"
// cells a pickup lying within reach), the inventory it belongs to and the kind of list
// ("Inventory", "Ground", "Stock", "Shop"). It shows the item's icon, count and localized
// name, and hides all three without an entry. Cells never change an inventory themselves.

#include <memory>
#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

struct ItemCollector;
class CharacterInventory;
class ItemData;
class UiImage;
class UiText;

class GUIItemCollector : public Component {
public:
    std::shared_ptr<ItemCollector> Item;
    Ref<UiImage> Icon;
    Ref<UiText> Num;
    Ref<UiText> Name;
    bool UpdateEnabled = true;
    std::string Type;
    Ref<CharacterInventory> currentInventory;

    void Set(std::shared_ptr<ItemCollector> entry, CharacterInventory* inventory, const std::string& type);
    void Refresh();
    // The catalogue's definition of the entry's item (a ground cell's entry names the pickup).
    ItemData* Definition() const;
    bool HasEntry() const;
    // A ground cell's pickup object, or null.
    GameObject* PickupObject() const;

    static std::string DisplayName(const ItemData* item);

protected:
    void FixedUpdate() override {
        if (UpdateEnabled) Refresh();
    }
};
