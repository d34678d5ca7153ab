/*
 * Shows an item's name and description by the pointer. Hover and Leave only record the entry, the
 * pointer and the start time; LateUpdate decides each frame whether the panel is visible, so it
 * also hides when the action tooltip opens, without a call from there.
 */
#include "ui/TooltipDetails.h"

#include "control/MouseLock.h"
#include "core/Localization.h"
#include "items/ItemCollector.h"
#include "items/ItemData.h"
#include "platform/input/Input.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiText.h"
#include "ui/GUIItemCollector.h"
#include "ui/TooltipUsing.h"

TooltipDetails* TooltipDetails::Find(World& world) { return world.FindObjectOfType<TooltipDetails>(true); }

void TooltipDetails::Start() {
    if (GameObject* panel = Panel.Get()) panel->SetActive(false);
}

bool TooltipDetails::IsShown() const { return Panel && Panel->activeSelf(); }

void TooltipDetails::Hover(std::shared_ptr<ItemCollector> entry, const Vector2& screen) {
    // Compared before entry_ is overwritten: repeating Hover for the same entry keeps the running
    // delay, while a different entry starts it again.
    if (!hover || entry != entry_) since_ = world().time();
    entry_ = std::move(entry);
    pointer_ = screen;
    hover = entry_ != nullptr;
}

void TooltipDetails::Leave() {
    hover = false;
    entry_.reset();
}

void TooltipDetails::LateUpdate() {
    GameObject* panel = Panel.Get();
    if (!panel) return;
    const TooltipUsing* actions = TooltipUsing::Find(world());
    // The mouse is followed only while nothing touches the screen; during a touch the position
    // given to Hover stays.
    if (hover && Input::touchCount() == 0) pointer_ = Input::mousePosition();
    const bool show = hover && entry_ && entry_->Item && !MouseLock::MouseLocked() && !(actions && actions->IsShown()) &&
                      world().time() >= since_ + kHoverDelay;
    if (show) {
        const ItemData* item = entry_->Item.Get();
        if (UiText* header = Header.Get()) header->SetText(GUIItemCollector::DisplayName(item));
        if (UiText* content = Content.Get()) content->SetText(Localization::Get(item->Description));
        if (auto* rect = panel->GetComponent<RectTransform>())
            if (Canvas* canvas = rect->canvas()) {
                // Both anchors share one corner so that anchoredPosition is a plain offset from
                // it, whatever anchors the panel had before.
                rect->anchorMin = rect->anchorMax = Vector2(0, 0);
                rect->anchoredPosition = canvas->ScreenToCanvas(pointer_ + Vector2(0, kOffset));
            }
    }
    if (panel->activeSelf() != show) panel->SetActive(show);
}

KORVO_COMPONENT(TooltipDetails, Field("Header", &TooltipDetails::Header), Field("Content", &TooltipDetails::Content),
                Field("Panel", &TooltipDetails::Panel))
