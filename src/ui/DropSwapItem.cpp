/*
 * Passes a drop on to the inventory screen's common handler, naming the target either as an
 * equipment slot or as a list cell. The slot is tested first, because a slot widget may carry a
 * cell as well.
 */
#include "ui/DropSwapItem.h"

#include "platform/scene/ComponentType.h"
#include "ui/GUIItemCollector.h"
#include "ui/GUIItemEquipped.h"
#include "ui/InventoryScreen.h"

void DropSwapItem::OnDrop(const PointerEventData& e) {
    // A slot widget's own cell is the slot.
    if (auto* slot = GetComponent<GUIItemEquipped>()) {
        InventoryScreen::Dropped(world(), e.pointerDrag, "", nullptr, slot);
        return;
    }
    GUIItemCollector* cell = GetComponent<GUIItemCollector>();
    InventoryScreen::Dropped(world(), e.pointerDrag, cell ? cell->Type : "", cell, nullptr);
}

KORVO_COMPONENT(DropSwapItem, Message("OnDrop", &DropSwapItem::OnDrop))
