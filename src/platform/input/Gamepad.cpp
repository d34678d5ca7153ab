/*
 * Converts game-pad buttons and axes to their names and back. Both directions use the same two
 * tables, indexed by enum value, so a name that was given out parses to the same value again.
 */
#include "platform/input/Gamepad.h"

#include <array>

namespace {

// The order must follow the enum. A surplus name fails to compile, but a forgotten one leaves an
// empty string at the end.
constexpr std::array<std::string_view, static_cast<size_t>(GamepadButton::Count)> kButtons = {
    "A", "B", "X", "Y", "Back", "Guide", "Start", "LeftStick", "RightStick", "LeftShoulder", "RightShoulder",
    "DPadUp", "DPadDown", "DPadLeft", "DPadRight"};
constexpr std::array<std::string_view, static_cast<size_t>(GamepadAxis::Count)> kAxes = {
    "LeftX", "LeftY", "RightX", "RightY", "LeftTrigger", "RightTrigger"};

// The comparison is exact, including case: "B" is found at index 1 and becomes the enumerator with
// value 1.
template <class E, size_t N>
std::optional<E> Parse(const std::array<std::string_view, N>& names, std::string_view name) {
    for (size_t i = 0; i < N; ++i)
        if (names[i] == name) return static_cast<E>(i);
    return std::nullopt;
}

}  // namespace

std::string_view GamepadButtonName(GamepadButton button) {
    // A negative value turns into a huge size_t, so the one comparison below rejects it as well as
    // Count.
    const auto i = static_cast<size_t>(button);
    return i < kButtons.size() ? kButtons[i] : std::string_view("?");
}

std::optional<GamepadButton> ParseGamepadButton(std::string_view name) { return Parse<GamepadButton>(kButtons, name); }

std::string_view GamepadAxisName(GamepadAxis axis) {
    const auto i = static_cast<size_t>(axis);
    return i < kAxes.size() ? kAxes[i] : std::string_view("?");
}

std::optional<GamepadAxis> ParseGamepadAxis(std::string_view name) { return Parse<GamepadAxis>(kAxes, name); }
