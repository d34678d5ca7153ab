/*
 * Routes the pointer events of one cell to the two tooltips and the inventory. Entering and
 * leaving drive the details; a click either acts at once or swaps the details for the action
 * tooltip. An empty cell opens nothing, though leaving it still ends the hover.
 */
#include "ui/TooltipTrigger.h"

#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "ui/GUIItemCollector.h"
#include "ui/InventoryScreen.h"
#include "ui/TooltipDetails.h"
#include "ui/TooltipUsing.h"

void TooltipTrigger::OnPointerEnter(const PointerEventData& e) {
    const GUIItemCollector* cell = GetComponent<GUIItemCollector>();
    if (TooltipDetails* details = TooltipDetails::Find(world()); details && cell && cell->HasEntry())
        details->Hover(cell->Item, e.position);
}

void TooltipTrigger::OnPointerExit(const PointerEventData&) {
    if (TooltipDetails* details = TooltipDetails::Find(world())) details->Leave();
}

void TooltipTrigger::OnPointerClick(const PointerEventData& e) {
    GUIItemCollector* cell = GetComponent<GUIItemCollector>();
    if (!cell || !cell->HasEntry()) return;
    if (e.button == PointerButton::Right) {
        if (cell->Type == "Ground") InventoryScreen::PickUp(world(), *cell);
        else InventoryScreen::Use(world(), cell->Item);
        return;
    }
    // Ending the hover here keeps the details from coming back when the action tooltip closes with
    // the pointer still on the cell.
    if (TooltipDetails* details = TooltipDetails::Find(world())) details->Leave();
    if (TooltipUsing* actions = TooltipUsing::Find(world())) actions->Select(cell, e.position);
}

KORVO_COMPONENT(TooltipTrigger, Message("OnPointerEnter", &TooltipTrigger::OnPointerEnter),
                Message("OnPointerExit", &TooltipTrigger::OnPointerExit),
                Message("OnPointerClick", &TooltipTrigger::OnPointerClick))
