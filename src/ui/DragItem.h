#pragma once
// Drag source of the inventory screens, on entry cells and slot widgets: the drag shows the
// HUD's drag image with the item's icon at the pointer; what a drop does is up to the
// target (DropItemArea, DropSwapItem, a slot widget). A cell without an entry drags nothing.

#include "platform/scene/Component.h"
#include "platform/ui/PointerEventData.h"

class DragItem : public Component {
public:
    void OnBeginDrag(const PointerEventData& e);
    void OnDrag(const PointerEventData& e);
    void OnEndDrag(const PointerEventData& e);
};
