#pragma once
// A push button: a click with the primary pointer (press and release on it without
// dragging away) raises onClick and sends the bound messages ("onClick" in data), while the
// button is active, enabled and interactable.

#include <vector>

#include "platform/scene/Signal.h"
#include "platform/ui/UiMessageBinding.h"
#include "platform/ui/UiSelectable.h"

class UiButton : public UiSelectable {
public:
    ~UiButton() override;
    Signal<> onClick;
    std::vector<UiMessageBinding> onClickMessages;

    // What a click does; returns false (and does nothing) when the button cannot react.
    bool Press();
    void OnPointerClick(const PointerEventData& e);
};
