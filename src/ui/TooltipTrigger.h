#pragma once
// On a cell: hovering shows the item's details (TooltipDetails), a click with the primary
// pointer opens the action tooltip (TooltipUsing), a click with the secondary button uses
// the entry at once (equip, or pick up from the ground).

#include "platform/scene/Component.h"
#include "platform/ui/PointerEventData.h"

class TooltipTrigger : public Component {
public:
    void OnPointerEnter(const PointerEventData& e);
    void OnPointerExit(const PointerEventData& e);
    void OnPointerClick(const PointerEventData& e);
};
