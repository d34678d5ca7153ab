/*
 * Forwards a drop on the grid's area with only the list's Type, as no single cell or slot is the
 * target.
 */
#include "ui/DropItemArea.h"

#include "platform/scene/ComponentType.h"
#include "ui/InventoryScreen.h"

void DropItemArea::OnDrop(const PointerEventData& e) { InventoryScreen::Dropped(world(), e.pointerDrag, Type, nullptr, nullptr); }

KORVO_COMPONENT(DropItemArea, Field("Type", &DropItemArea::Type), Message("OnDrop", &DropItemArea::OnDrop))
