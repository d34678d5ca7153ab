/*
 * Holds a named virtual button while at least one pointer is on it. The ids of the pressing
 * pointers are kept in a list, and only its changes between empty and non-empty reach InputState,
 * so two overlapping fingers make one press and one release.
 */
#include "platform/input/TouchButton.h"

#include <algorithm>

#include "platform/input/Input.h"
#include "platform/scene/World.h"

KORVO_COMPONENT(TouchButton, Base<UiBehaviour>(), Field("buttonName", &TouchButton::buttonName),
                Message("OnPointerDown", &TouchButton::OnPointerDown), Message("OnPointerUp", &TouchButton::OnPointerUp))

void TouchButton::OnPointerDown(const PointerEventData& e) {
    if (!isActiveAndEnabled() || buttonName.empty()) return;
    // A second entry for the same id would survive its lift and leave the button held.
    if (std::find(pointers_.begin(), pointers_.end(), e.pointerId) != pointers_.end()) return;
    pointers_.push_back(e.pointerId);
    if (pointers_.size() == 1) Input::StateOf(world()).SetVirtualButton(buttonName, true);
}

void TouchButton::OnPointerUp(const PointerEventData& e) {
    auto it = std::find(pointers_.begin(), pointers_.end(), e.pointerId);
    if (it == pointers_.end()) return;
    pointers_.erase(it);
    if (pointers_.empty()) Input::StateOf(world()).SetVirtualButton(buttonName, false);
}

void TouchButton::OnDisable() {
    if (pointers_.empty()) return;
    pointers_.clear();
    if (!buttonName.empty()) Input::StateOf(world()).SetVirtualButton(buttonName, false);
}
