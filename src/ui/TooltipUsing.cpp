/*
 * Opens a panel of actions for one cell and works out when to close it. Select remembers the cell
 * and shows the matching child; Use, Unequip, Delete and PickUp act on that cell and hide the
 * panel. LateUpdate closes it once a press has been made and released, unless interactive says
 * that an action took the press.
 */
#include "ui/TooltipUsing.h"

#include "control/MouseLock.h"
#include "items/ItemCollector.h"
#include "platform/input/Input.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "ui/GUIItemCollector.h"
#include "ui/InventoryScreen.h"
#include "ui/TooltipTrade.h"

TooltipUsing* TooltipUsing::Find(World& world) { return world.FindObjectOfType<TooltipUsing>(true); }

void TooltipUsing::Start() { Hide(); }

bool TooltipUsing::IsShown() const { return Panel && Panel->activeSelf(); }

void TooltipUsing::Hide() {
    if (GameObject* panel = Panel.Get()) panel->SetActive(false);
}

void TooltipUsing::Select(GUIItemCollector* cell, const Vector2& screen) {
    GameObject* panel = Panel.Get();
    if (!panel || !cell || !cell->HasEntry()) return;
    cell_.Reset(cell);
    std::string kind = cell->Type;
    // An inventory cell whose item has an EquipIndex other than -1 gets the "Equipped" actions,
    // though its Type stays "Inventory".
    if (kind == "Inventory" && cell->Item->EquipIndex != -1) kind = "Equipped";
    for (Transform* child : panel->transform().children())
        child->gameObject().SetActive(child->gameObject().name() == kind);
    if (auto* rect = panel->GetComponent<RectTransform>())
        if (Canvas* canvas = rect->canvas()) {
            rect->anchorMin = rect->anchorMax = Vector2(0, 0);
            rect->anchoredPosition = canvas->ScreenToCanvas(screen);
        }
    panel->SetActive(true);
    // An action hides the panel with interactive still true, and LateUpdate returns early while it
    // is hidden, so the flags are cleared here for the new opening.
    onpress = false;
    interactive = false;
}

void TooltipUsing::Use() {
    if (GUIItemCollector* cell = cell_.Get()) InventoryScreen::Use(world(), cell->Item);
    interactive = true;
    Hide();
}

void TooltipUsing::Unequip() {
    if (GUIItemCollector* cell = cell_.Get()) InventoryScreen::Unequip(world(), cell->Item);
    interactive = true;
    Hide();
}

void TooltipUsing::Delete() {
    if (GUIItemCollector* cell = cell_.Get(); cell && cell->Item) {
        // A single unit, or a stack in a world without the dialog, is dropped whole at once;
        // otherwise the dialog asks for the number.
        TooltipTrade* dialog = cell->Item->Num > 1 ? TooltipTrade::Find(world()) : nullptr;
        if (dialog) dialog->OpenDrop(cell->Item);
        else InventoryScreen::Drop(world(), cell->Item, cell->Item->Num);
    }
    interactive = true;
    Hide();
}

void TooltipUsing::PickUp() {
    if (GUIItemCollector* cell = cell_.Get()) InventoryScreen::PickUp(world(), *cell);
    interactive = true;
    Hide();
}

void TooltipUsing::LateUpdate() {
    if (!IsShown()) return;
    const bool held = Input::GetMouseButton(0) || Input::GetMouseButton(1) || Input::touchCount() > 0;
    // Hiding on the press itself would take the buttons away before their click could arrive, so
    // the press is only noted.
    if (held) {
        onpress = true;
    } else if (onpress || MouseLock::MouseLocked()) {
        if (!interactive) Hide();
        onpress = false;
        interactive = false;
    }
    // Without its cell the panel has nothing to act on.
    if (!cell_) Hide();
}

KORVO_COMPONENT(TooltipUsing, Field("Panel", &TooltipUsing::Panel), Message("Use", &TooltipUsing::Use),
                Message("Unequip", &TooltipUsing::Unequip), Message("Delete", &TooltipUsing::Delete),
                Message("PickUp", &TooltipUsing::PickUp))
