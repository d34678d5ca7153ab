#pragma once
// A one-line text field. A press selects it (it takes the keyboard; on touch devices the
// client shows the on-screen keyboard); typed text goes in at the caret, filtered by the
// content type and cut at characterLimit code points (0: no limit). Return ends the edit
// (onEndEdit), as does selecting something else; Escape restores the text from before the
// edit and ends it. Passwords and PINs show one '*' per character. The field draws its text
// (or the placeholder while empty) over the UiImage of its object, if any.

#include <string>
#include <vector>

#include "platform/input/KeyCode.h"
#include "platform/scene/Signal.h"
#include "platform/ui/UiMessageBinding.h"
#include "platform/ui/UiSelectable.h"
#include "platform/ui/UiText.h"

enum class UiContentType { Standard, IntegerNumber, DecimalNumber, Alphanumeric, Password, Pin };

class UiInputField : public UiSelectable {
public:
    std::string text;
    std::string placeholder;
    int characterLimit = 0;
    UiContentType contentType = UiContentType::Standard;
    float fontSize = 14.0f;
    Color textColor{0.2f, 0.2f, 0.2f, 1};
    Color placeholderColor{0.2f, 0.2f, 0.2f, 0.5f};
    TextAnchor alignment = TextAnchor::MiddleLeft;

    Signal<const std::string&> onValueChanged;
    Signal<const std::string&> onEndEdit;
    std::vector<UiMessageBinding> onValueChangedMessages;  // with the text
    std::vector<UiMessageBinding> onEndEditMessages;       // with the text

    // Sets the text (filtered and limited like typing); raises onValueChanged when it changed.
    void SetText(std::string_view value);
    void SetTextWithoutNotify(std::string_view value);
    // The text as shown (masked for passwords).
    std::string DisplayText() const;
    bool isFocused() const { return focused_; }
    size_t caret() const { return caret_; }

    // Editing, as the event system delivers the keyboard to the selected field.
    void InsertText(std::string_view utf8);
    void EditKey(KeyCode key);
    // Ends the edit: onEndEdit with the text.
    void Submit();
    // Ends the edit restoring the text from before it.
    void Cancel();

    bool TakesSelection() const override { return true; }
    void OnSelect() override;
    void OnDeselect() override;

protected:
    void OnDisable() override;

private:
    std::string Filter(std::string_view typed, size_t at) const;
    void Changed();
    void EndEdit();

    bool focused_ = false;
    size_t caret_ = 0;
    std::string before_;
};
