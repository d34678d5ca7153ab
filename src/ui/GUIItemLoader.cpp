/*
 * Builds a grid of cells from an inventory's entries, filling rows from the top left and sizing
 * the content to fit. Update compares the inventory's change counter with the one last drawn and
 * rebuilds everything on a difference, rather than patching single cells. Derived grids reuse Draw
 * with their own source of entries and reset drawn_ to force a redraw.
 */
#include "ui/GUIItemLoader.h"

#include <algorithm>

#include "items/CharacterInventory.h"
#include "items/ItemCollector.h"
#include "items/ItemData.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "platform/ui/RectTransform.h"
#include "ui/GUIItemCollector.h"

// Skips used-up and undefined entries, and equipped ones whose item asks to be hidden in use. An
// EquipIndex of -1 means not equipped, so such an item is listed again once taken off.
bool GUIItemLoader::Listed(const ItemCollector& entry) {
    const ItemData* item = entry.Item.Get();
    if (entry.Num <= 0 || !item || entry.ItemIndex < 0) return false;
    return !(item->HideOnUse && entry.EquipIndex != -1);
}

// Cells removed by a redraw may still be among the children while their destruction is pending, so
// they are filtered out here.
std::vector<GameObject*> GUIItemLoader::Cells() const {
    std::vector<GameObject*> out;
    if (const RectTransform* content = Canvas.Get())
        for (Transform* child : content->transform().children())
            if (!child->gameObject().IsBeingDestroyed()) out.push_back(&child->gameObject());
    return out;
}

void GUIItemLoader::Draw(const std::vector<std::shared_ptr<ItemCollector>>& entries, CharacterInventory* owner) {
    RectTransform* content = Canvas.Get();
    if (!content) return;
    for (Transform* child : content->transform().children()) world().Destroy(&child->gameObject());
    numRaw = 0;
    numItem = 0;
    // At least one cell per row, which also keeps the division below from dividing by zero.
    const int perRow = std::max(1, Size);
    Vector2 cellSize(0, 0);
    int shown = 0;
    for (const auto& entry : entries) {
        if (!entry || !Listed(*entry)) continue;
        GameObject* object = world().Instantiate(Item, Vector3(0), Quaternion(1, 0, 0, 0), &content->transform());
        if (!object) return;
        if (auto* cell = object->GetComponent<GUIItemCollector>()) cell->Set(entry, owner, Type);
        if (auto* rect = object->GetComponent<RectTransform>()) {
            cellSize = rect->rectSize();
            // With Spacing 5, 60 by 60 cells and Size 4, the sixth cell has numItem 1 and numRaw
            // 1, so it lands at (70, -70). y is negative because rows run downwards.
            rect->anchoredPosition = Vector2(Spacing + static_cast<float>(numItem) * (cellSize.x + Spacing),
                                             -(Spacing + static_cast<float>(numRaw) * (cellSize.y + Spacing)));
        }
        ++shown;
        if (++numItem >= perRow) {
            ++numRaw;
            numItem = 0;
        }
    }
    // Rounds up: 9 cells at 4 per row give (9 + 3) / 4 = 3 rows, and with 60-unit cells and
    // Spacing 5 a height of 3 * 65 + 5 = 200. An empty grid keeps just one Spacing.
    const int rows = shown == 0 ? 0 : (shown + perRow - 1) / perRow;
    content->SetHeight(static_cast<float>(rows) * (cellSize.y + Spacing) + Spacing);
    if (GameObject* empty = EmptyText.Get(); empty && empty->activeSelf() != (shown == 0)) empty->SetActive(shown == 0);
    drawn_ = true;
}

void GUIItemLoader::UpdateGUIInventory() {
    CharacterInventory* inventory = currentInventory.Get();
    if (!inventory) return;
    // Remembers the counter that belongs to the entries being drawn; without it Update would
    // rebuild the grid every frame.
    updateTmp = inventory->UpdateCount.Get();
    Draw(inventory->Items, inventory);
}

void GUIItemLoader::Update() {
    CharacterInventory* inventory = currentInventory.Get();
    if (inventory && (!drawn_ || inventory->UpdateCount.Get() != updateTmp)) UpdateGUIInventory();
}

KORVO_COMPONENT(GUIItemLoader, Field("Canvas", &GUIItemLoader::Canvas), Field("Item", &GUIItemLoader::Item),
                Field("Size", &GUIItemLoader::Size), Field("Spacing", &GUIItemLoader::Spacing), Field("Type", &GUIItemLoader::Type),
                Field("EmptyText", &GUIItemLoader::EmptyText))
