/*
 * Edits one line of UTF-8 text at a caret held as a byte offset. Typed or assigned text passes
 * through Filter before it reaches `text`, and changes are announced by Changed, first through the
 * signal and then through the bound messages. Focus begins in OnSelect, which keeps a copy of the
 * text for Cancel, and ends in EndEdit, reached by deselection or straight from Submit. The
 * `focused_` flag makes each of these steps harmless when repeated.
 */
#include "platform/ui/UiInputField.h"

#include "platform/scene/World.h"
#include "platform/ui/UiEventSystem.h"
#include "platform/ui/Utf8.h"

KORVO_ENUM(UiContentType, {"Standard", static_cast<int>(UiContentType::Standard)},
           {"IntegerNumber", static_cast<int>(UiContentType::IntegerNumber)},
           {"DecimalNumber", static_cast<int>(UiContentType::DecimalNumber)},
           {"Alphanumeric", static_cast<int>(UiContentType::Alphanumeric)},
           {"Password", static_cast<int>(UiContentType::Password)}, {"Pin", static_cast<int>(UiContentType::Pin)})

KORVO_COMPONENT(UiInputField, Base<UiSelectable>(), Field("text", &UiInputField::text),
                Field("placeholder", &UiInputField::placeholder), Field("characterLimit", &UiInputField::characterLimit),
                Field("contentType", &UiInputField::contentType), Field("fontSize", &UiInputField::fontSize),
                Field("textColor", &UiInputField::textColor), Field("placeholderColor", &UiInputField::placeholderColor),
                Field("alignment", &UiInputField::alignment),
                Field("onValueChanged", &UiInputField::onValueChangedMessages),
                Field("onEndEdit", &UiInputField::onEndEditMessages))

namespace {
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

// The part of `typed` that may go in at byte offset `at` of the current text.
std::string UiInputField::Filter(std::string_view typed, size_t at) const {
    // Sanitize has removed malformed bytes and line breaks, so each Decode below yields a whole
    // character.
    const std::string clean = Utf8::Sanitize(typed);
    std::string out;
    // The rules are checked against a copy that grows with each accepted character, so one paste
    // is judged like separate key presses. With DecimalNumber, pasting "2.3" at the end of "1.5"
    // drops the second point and returns "23".
    std::string current = text;
    size_t pos = at;
    for (size_t i = 0; i < clean.size();) {
        size_t size = 1;
        const char32_t c = Utf8::Decode(clean, i, size);
        bool ok = true;
        switch (contentType) {
            case UiContentType::Standard:
            case UiContentType::Password: break;
            case UiContentType::Pin: ok = IsDigit(c); break;
            case UiContentType::Alphanumeric: ok = IsDigit(c) || IsAsciiLetter(c); break;
            case UiContentType::IntegerNumber:
                ok = IsDigit(c) || (c == '-' && pos == 0 && (current.empty() || current[0] != '-'));
                break;
            case UiContentType::DecimalNumber:
                ok = IsDigit(c) || (c == '-' && pos == 0 && (current.empty() || current[0] != '-')) ||
                     (c == '.' && current.find('.') == std::string::npos);
                break;
        }
        // The limit counts code points, not bytes, and a zero or negative limit turns it off.
        if (ok && characterLimit > 0 && Utf8::Length(current) >= static_cast<size_t>(characterLimit)) ok = false;
        if (ok) {
            current.insert(pos, clean, i, size);
            out.append(clean, i, size);
            pos += size;
        }
        i += size;
    }
    return out;
}

// The message argument is built after the signal has run, so bound messages carry the text as the
// signal's listeners left it.
void UiInputField::Changed() {
    onValueChanged.Emit(text);
    UiMessageBinding::InvokeAll(onValueChangedMessages, MessageArg(text), name());
}

void UiInputField::SetTextWithoutNotify(std::string_view value) {
    // Filter measures against `text`, so the old content must go first; otherwise it would use up
    // the character limit and block a new '-' or '.'.
    text.clear();
    caret_ = 0;
    text = Filter(value, 0);
    caret_ = text.size();
}

void UiInputField::SetText(std::string_view value) {
    const std::string old = text;
    SetTextWithoutNotify(value);
    // Compares the filtered result, not the argument: setting "1a2" on an IntegerNumber field that
    // holds "12" raises nothing, though the caret still moves to the end.
    if (text != old) Changed();
}

std::string UiInputField::DisplayText() const {
    if (contentType == UiContentType::Password || contentType == UiContentType::Pin)
        return std::string(Utf8::Length(text), '*');
    return text;
}

void UiInputField::InsertText(std::string_view utf8) {
    if (!focused_ || !IsInteractable()) return;
    // `text` is public and may have been shortened from outside since the last edit; an offset
    // past the end would make insert throw.
    if (caret_ > text.size()) caret_ = text.size();
    const std::string accepted = Filter(utf8, caret_);
    if (accepted.empty()) return;
    text.insert(caret_, accepted);
    caret_ += accepted.size();
    Changed();
}

void UiInputField::EditKey(KeyCode key) {
    if (!focused_ || !IsInteractable()) return;
    if (caret_ > text.size()) caret_ = text.size();
    switch (key) {
        case KeyCode::Backspace:
            if (caret_ > 0) {
                // Removes the whole code point before the caret: behind a two-byte letter at
                // offset 2, Prev gives 0 and both bytes go.
                const size_t from = Utf8::Prev(text, caret_);
                text.erase(from, caret_ - from);
                caret_ = from;
                Changed();
            }
            break;
        case KeyCode::Delete:
            if (caret_ < text.size()) {
                text.erase(caret_, Utf8::Next(text, caret_) - caret_);
                Changed();
            }
            break;
        case KeyCode::LeftArrow: caret_ = Utf8::Prev(text, caret_); break;
        case KeyCode::RightArrow: caret_ = Utf8::Next(text, caret_); break;
        case KeyCode::Home: caret_ = 0; break;
        case KeyCode::End: caret_ = text.size(); break;
        case KeyCode::Return:
        case KeyCode::KeypadEnter: Submit(); break;
        case KeyCode::Escape: Cancel(); break;
        default: break;
    }
}

void UiInputField::OnSelect() {
    UiSelectable::OnSelect();
    // A repeated selection must not replace `before_`, or Cancel would restore a half-edited text.
    if (focused_) return;
    focused_ = true;
    before_ = text;
    caret_ = text.size();
}

void UiInputField::OnDeselect() {
    UiSelectable::OnDeselect();
    EndEdit();
}

void UiInputField::Submit() {
    if (!focused_) return;
    UiEventSystem& events = UiEventSystem::Of(world());
    // Goes through the event system so that its selection and this field's focus end together;
    // OnDeselect then calls EndEdit.
    if (events.selected() == &gameObject())
        events.Select(nullptr);  // deselecting ends the edit
    else
        EndEdit();
}

void UiInputField::EndEdit() {
    if (!focused_) return;
    // Cleared before the listeners run, so one that submits or deselects the field again does not
    // raise onEndEdit twice.
    focused_ = false;
    onEndEdit.Emit(text);
    UiMessageBinding::InvokeAll(onEndEditMessages, MessageArg(text), name());
}

void UiInputField::Cancel() {
    if (!focused_) return;
    // The old text is put back before Submit, so onEndEdit reports the restored text;
    // onValueChanged is raised only if the edit had altered something.
    if (text != before_) {
        text = before_;
        Changed();
    }
    caret_ = text.size();
    Submit();
}

void UiInputField::OnDisable() {
    UiSelectable::OnDisable();
    // A field disabled in the middle of an edit still ends it, and onEndEdit receives the text
    // typed so far.
    Submit();
}
