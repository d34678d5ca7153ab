#pragma once
// A drop-down list: shows the chosen option; a click opens the list of options below it
// (above it when the screen has no room below), a click on an option chooses it and closes
// the list, a click anywhere else just closes it. Choosing another option raises
// onValueChanged with its index and sends the bound messages with it.

#include <string>
#include <vector>

#include "platform/scene/Signal.h"
#include "platform/ui/UiMessageBinding.h"
#include "platform/ui/UiSelectable.h"

class UiDropdown : public UiSelectable {
public:
    std::vector<std::string> options;
    int value = 0;
    float fontSize = 14.0f;
    float itemHeight = 0;  // canvas units; 0: the height of the control
    Color textColor{0.2f, 0.2f, 0.2f, 1};
    Color listColor{1, 1, 1, 1};
    Color itemHighlightColor{0.8f, 0.87f, 1, 1};

    Signal<int> onValueChanged;
    std::vector<UiMessageBinding> onValueChangedMessages;  // with the index (int)

    // Chooses an option (clamped to the list); notifies when the choice changed.
    void SetValue(int index);
    void SetValueWithoutNotify(int index);
    void ClearOptions();
    void AddOptions(const std::vector<std::string>& more);
    // The text of the chosen option ("" without options).
    std::string captionText() const;

    bool IsExpanded() const { return expanded_; }
    void Show();
    void Hide();
    // Screen rectangle of option `index` in the open list.
    UiRect OptionScreenRect(int index) const;
    // The option under `point` in the open list, or -1.
    int OptionAt(const Vector2& point) const;

    void OnPointerClick(const PointerEventData& e);

protected:
    void OnDisable() override;

private:
    bool expanded_ = false;
};
