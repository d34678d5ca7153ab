/*
 * Translates key codes to names and back through a single table indexed by the enumeration value.
 * The same table fills the EnumNames registry during static initialisation, so all of them share
 * one set of spellings.
 */
#include "platform/input/KeyCode.h"

#include <array>

#include "platform/scene/ComponentType.h"

namespace {

constexpr int kCount = static_cast<int>(KeyCode::Count);

// Indexed by the code; kept in the order of the enumeration.
constexpr std::array<std::string_view, kCount> kNames = {
    "None",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U",
    "V", "W", "X", "Y", "Z",
    "Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4", "Alpha5", "Alpha6", "Alpha7", "Alpha8", "Alpha9",
    "Keypad0", "Keypad1", "Keypad2", "Keypad3", "Keypad4", "Keypad5", "Keypad6", "Keypad7", "Keypad8", "Keypad9",
    "KeypadPeriod", "KeypadDivide", "KeypadMultiply", "KeypadMinus", "KeypadPlus", "KeypadEnter",
    "Space", "Return", "Escape", "Tab", "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown",
    "UpArrow", "DownArrow", "LeftArrow", "RightArrow",
    "LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt", "LeftCommand", "RightCommand",
    "CapsLock",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "Minus", "Equals", "LeftBracket", "RightBracket", "Backslash", "Semicolon", "Quote", "BackQuote", "Comma",
    "Period", "Slash",
};
// The array size comes from Count, so a forgotten name leaves the last element empty and fails
// here, while an extra one does not compile at all. Two swapped names would still pass.
static_assert(kNames.back() == "Slash", "key names out of step with KeyCode");

// Data files name keys; the enumeration registry reads them.
const bool kRegistered = [] {
    std::vector<EnumNames::Entry> entries;
    entries.reserve(kCount);
    // data() can serve as a C string here because each view covers a whole string literal.
    for (int i = 0; i < kCount; ++i) entries.push_back({kNames[static_cast<size_t>(i)].data(), i});
    EnumNames::Register(typeid(KeyCode), std::move(entries));
    return true;
}();

}  // namespace

std::string_view KeyCodeName(KeyCode key) {
    const int i = static_cast<int>(key);
    // Count itself is also out of range and reads as "None".
    if (i < 0 || i >= kCount) return kNames[0];
    return kNames[static_cast<size_t>(i)];
}

std::optional<KeyCode> ParseKeyCode(std::string_view name) {
    (void)kRegistered;
    // "None" is in the table too, so a result may be KeyCode::None rather than a real key.
    for (int i = 0; i < kCount; ++i)
        if (kNames[static_cast<size_t>(i)] == name) return static_cast<KeyCode>(i);
    return std::nullopt;
}
