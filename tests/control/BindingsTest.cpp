// The shipped key bindings: no gamepad button or trigger serves two actions, so a press
// never crouches and cancels at once. The one shared button is A, which confirms in the
// menus ("Submit") and jumps in play: the menus are open only while nothing is played.

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/input/InputBindings.h"

TEST(ShippedBindings, NoGamepadButtonServesTwoActions) {
    InputBindings bindings;
    ASSERT_TRUE(bindings.LoadDefault());
    std::map<int, std::set<std::string>> byButton;
    std::map<int, std::set<std::string>> byTrigger;
    for (const ButtonBinding& b : bindings.buttons()) {
        if (b.name == "Submit") continue;
        for (GamepadButton g : b.gamepadButtons) byButton[static_cast<int>(g)].insert(b.name);
        for (GamepadAxis a : b.gamepadTriggers) byTrigger[static_cast<int>(a)].insert(b.name);
    }
    ASSERT_FALSE(byButton.empty());
    for (const auto& [button, names] : byButton) {
        std::string all;
        for (const std::string& n : names) all += n + " ";
        EXPECT_EQ(names.size(), 1u) << "gamepad button " << button << " serves " << all;
    }
    for (const auto& [trigger, names] : byTrigger) EXPECT_EQ(names.size(), 1u) << "trigger " << trigger;
}
