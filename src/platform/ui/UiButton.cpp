/*
 * Routes a left click, delivered as the registered OnPointerClick message, into Press, which emits
 * the signal first and then sends the bound messages; other buttons are ignored.
 */
#include "platform/ui/UiButton.h"

#include "platform/scene/World.h"

KORVO_COMPONENT(UiButton, Base<UiSelectable>(), Field("onClick", &UiButton::onClickMessages),
                Message("OnPointerClick", &UiButton::OnPointerClick))

UiButton::~UiButton() = default;

bool UiButton::Press() {
    if (!IsInteractable()) return false;
    onClick.Emit();
    UiMessageBinding::InvokeAll(onClickMessages, MessageArg{}, name());
    return true;
}

void UiButton::OnPointerClick(const PointerEventData& e) {
    if (e.button == PointerButton::Left) Press();
}
