/*
 * Keeps three flags, hovered, pressed and selected, and derives the visible state from them on
 * request. Pointer messages set and clear the first two, and the selection callbacks own the
 * third. Nothing is cached, so a change to `interactable` or to a colour takes effect at the next
 * call of StateTint.
 */
#include "platform/ui/UiSelectable.h"

#include "platform/scene/World.h"
#include "platform/ui/UiGraphic.h"

KORVO_COMPONENT(UiSelectable, Base<UiBehaviour>(), Field("interactable", &UiSelectable::interactable),
                Field("targetGraphic", &UiSelectable::targetGraphic), Field("normalColor", &UiSelectable::normalColor),
                Field("highlightedColor", &UiSelectable::highlightedColor),
                Field("pressedColor", &UiSelectable::pressedColor), Field("selectedColor", &UiSelectable::selectedColor),
                Field("disabledColor", &UiSelectable::disabledColor),
                Message("OnPointerEnter", &UiSelectable::OnPointerEnter),
                Message("OnPointerExit", &UiSelectable::OnPointerExit),
                Message("OnPointerDown", &UiSelectable::OnPointerDown),
                Message("OnPointerUp", &UiSelectable::OnPointerUp))

bool UiSelectable::IsInteractable() const { return interactable && isActiveAndEnabled(); }

// The order of the tests is the priority: a selected control under the pointer counts as
// Highlighted, and becomes Selected again once the pointer leaves. The flags are recorded even
// while the control is not interactable, but Disabled hides them.
UiSelectionState UiSelectable::state() const {
    if (!IsInteractable()) return UiSelectionState::Disabled;
    if (pressed_) return UiSelectionState::Pressed;
    if (hovered_) return UiSelectionState::Highlighted;
    if (selected_) return UiSelectionState::Selected;
    return UiSelectionState::Normal;
}

Color UiSelectable::StateTint() const {
    switch (state()) {
        case UiSelectionState::Normal: return normalColor;
        case UiSelectionState::Highlighted: return highlightedColor;
        case UiSelectionState::Pressed: return pressedColor;
        case UiSelectionState::Selected: return selectedColor;
        case UiSelectionState::Disabled: return disabledColor;
    }
    return normalColor;
}

UiGraphic* UiSelectable::graphic() const {
    // An explicit target wins over the graphic on the same object.
    if (UiGraphic* g = targetGraphic.Get()) return g;
    return GetComponent<UiGraphic>();
}

void UiSelectable::OnPointerEnter(const PointerEventData&) { hovered_ = true; }
void UiSelectable::OnPointerExit(const PointerEventData&) { hovered_ = false; }
void UiSelectable::OnPointerDown(const PointerEventData& e) {
    if (e.button == PointerButton::Left) pressed_ = true;
}
void UiSelectable::OnPointerUp(const PointerEventData& e) {
    if (e.button == PointerButton::Left) pressed_ = false;
}

void UiSelectable::OnDisable() {
    // The matching exit or release may not reach a disabled control, which would then come back
    // looking hovered or pressed. `selected_` is left alone, as it belongs to OnSelect and
    // OnDeselect.
    hovered_ = false;
    pressed_ = false;
}
