#pragma once
// An inventory grid: one cell per shown entry, `Size` cells a row, `Spacing` units between
// cells and around them, rows downwards from the top left of the content rectangle, whose
// height follows the rows. It redraws whenever the inventory's change counter moves and
// keeps no items of its own. An entry is shown when it holds units of a known item and is
// not a worn item that hides from the list while in use.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/FieldCodec.h"
#include "platform/scene/Object.h"

struct ItemCollector;
class CharacterInventory;
class RectTransform;

class GUIItemLoader : public Component {
public:
    Ref<RectTransform> Canvas;
    TemplateRef Item;
    int Size = 5;
    float Spacing = 3.0f;
    int numRaw = 0;
    int numItem = 0;
    std::uint32_t updateTmp = 0;
    std::string Type = "Inventory";
    Ref<CharacterInventory> currentInventory;
    Ref<GameObject> EmptyText;  // shown while the grid lists nothing

    void UpdateGUIInventory();
    // Whether a grid lists the entry.
    static bool Listed(const ItemCollector& entry);
    // The cells drawn now, in order.
    std::vector<GameObject*> Cells() const;

protected:
    void Update() override;
    void OnEnable() override { drawn_ = false; }
    void Draw(const std::vector<std::shared_ptr<ItemCollector>>& entries, CharacterInventory* owner);
    bool drawn_ = false;
};
