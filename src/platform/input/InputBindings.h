#pragma once
// The named axes and buttons of the game and what drives them, read from
// data/input/bindings.json. Several entries may share a name: the axis reads the entry with
// the largest magnitude, the button is held while any of its inputs is held.
//
//   {"axes": [{"name": "Horizontal", "source": "keys", "negative": ["A"], "positive": ["D"],
//              "sensitivity": 3, "gravity": 3, "snap": true},
//             {"name": "Horizontal", "source": "gamepad", "axis": "LeftX", "deadZone": 0.2},
//             {"name": "Mouse X", "source": "mouse", "axis": "X", "sensitivity": 0.1},
//             {"name": "Touch X", "source": "touch"}],
//    "buttons": [{"name": "Fire1", "keys": ["LeftControl"], "mouse": [0],
//                 "gamepad": ["RightShoulder"], "gamepadTriggers": ["RightTrigger"]}]}
//
// Sources: "keys" (a digital axis that moves towards its target at `sensitivity` units per
// second and back to 0 at `gravity`; 0 or less means at once; `snap` jumps to 0 when the
// opposite direction is pressed), "mouse" (X, Y: movement since the previous frame, Y up;
// Wheel: scroll steps; times `sensitivity`), "gamepad" (a stick or trigger with `deadZone`;
// `invert` flips it), "touch" (no device: only the on-screen controls and scripted input set
// it). Any axis or button may additionally be set by those.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/Gamepad.h"
#include "platform/input/KeyCode.h"

enum class MouseAxis { X, Y, Wheel };

struct AxisBinding {
    enum class Source { Keys, Mouse, Gamepad, Touch };
    std::string name;
    Source source = Source::Keys;
    std::vector<KeyCode> negative;
    std::vector<KeyCode> positive;
    MouseAxis mouseAxis = MouseAxis::X;
    GamepadAxis gamepadAxis = GamepadAxis::LeftX;
    float sensitivity = 1.0f;
    float gravity = 0.0f;
    float deadZone = 0.0f;
    bool snap = false;
    bool invert = false;
};

struct ButtonBinding {
    std::string name;
    std::vector<KeyCode> keys;
    std::vector<int> mouseButtons;  // 0 left, 1 right, 2 middle, 3.. extra
    std::vector<GamepadButton> gamepadButtons;
    std::vector<GamepadAxis> gamepadTriggers;  // held above half travel
};

class InputBindings {
public:
    static constexpr int kMaxMouseButtons = 8;
    static constexpr size_t kMaxEntries = 512;

    // Replaces the bindings with the ones in `json`. A malformed document is refused whole
    // (false, logged, bindings unchanged); a bad entry is logged and skipped.
    bool Parse(std::string_view json, std::string_view file);
    // Parses the resource "input/bindings.json" of the data folder.
    bool LoadDefault();

    const std::vector<AxisBinding>& axes() const { return axes_; }
    const std::vector<ButtonBinding>& buttons() const { return buttons_; }
    // Indices into axes()/buttons() of the entries with that name; null when there are none.
    const std::vector<size_t>* FindAxis(std::string_view name) const;
    const std::vector<size_t>* FindButton(std::string_view name) const;

private:
    std::vector<AxisBinding> axes_;
    std::vector<ButtonBinding> buttons_;
    std::map<std::string, std::vector<size_t>, std::less<>> axisIndex_;
    std::map<std::string, std::vector<size_t>, std::less<>> buttonIndex_;
};
