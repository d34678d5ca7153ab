#pragma once
// Base of the controls the pointer operates (buttons, input fields, drop-downs): whether
// they react at all, and the state that tints their target graphic (the UiGraphic on the
// same object unless `targetGraphic` names another).

#include "platform/math/Math.h"
#include "platform/scene/Object.h"
#include "platform/ui/PointerEventData.h"
#include "platform/ui/UiBehaviour.h"

class UiGraphic;

enum class UiSelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

class UiSelectable : public UiBehaviour {
public:
    bool interactable = true;
    Ref<UiGraphic> targetGraphic;
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color selectedColor{0.96f, 0.96f, 0.96f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    bool IsRaycastTarget() const override { return true; }
    // Active, enabled and interactable.
    bool IsInteractable() const;
    UiSelectionState state() const;
    // The tint for the current state (multiplied into the target graphic's colour).
    Color StateTint() const;
    UiGraphic* graphic() const;
    bool isSelected() const { return selected_; }

    virtual void OnPointerEnter(const PointerEventData& e);
    virtual void OnPointerExit(const PointerEventData& e);
    virtual void OnPointerDown(const PointerEventData& e);
    virtual void OnPointerUp(const PointerEventData& e);
    // The event system's selection (the control that takes the keyboard).
    virtual void OnSelect() { selected_ = true; }
    virtual void OnDeselect() { selected_ = false; }
    // Whether pressing the control selects it (input fields do).
    virtual bool TakesSelection() const { return false; }

protected:
    void OnDisable() override;

    bool hovered_ = false;
    bool pressed_ = false;
    bool selected_ = false;
};
