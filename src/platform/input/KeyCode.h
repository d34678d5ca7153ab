#pragma once
// Keyboard keys, named after their position on a US keyboard (the client translates physical
// scan codes, so WASD stays under the left hand on every layout). Data files name keys by
// these names ("LeftShift", "Alpha1", "F"), registered as an enumeration.

#include <optional>
#include <string_view>

enum class KeyCode : int {
    None = 0,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadPeriod, KeypadDivide, KeypadMultiply, KeypadMinus, KeypadPlus, KeypadEnter,
    Space, Return, Escape, Tab, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
    UpArrow, DownArrow, LeftArrow, RightArrow,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt, LeftCommand, RightCommand,
    CapsLock,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Minus, Equals, LeftBracket, RightBracket, Backslash, Semicolon, Quote, BackQuote, Comma, Period,
    Slash,
    Count  // not a key: the number of codes
};

// "LeftShift" for KeyCode::LeftShift; "None" for anything out of range.
std::string_view KeyCodeName(KeyCode key);
// The key of a name as written in data files (exact spelling); nothing for an unknown name.
std::optional<KeyCode> ParseKeyCode(std::string_view name);
