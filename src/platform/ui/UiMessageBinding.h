#pragma once
// A control's action bound in a scene or template: a named message to an object, with a
// fixed argument or, when none is given, the control's own value (a field's text, a
// drop-down's index). In data:
//   "onClick": [{"target": "/Menu", "message": "EnterGame", "argument": 2}]
// The target is an object path like every object reference ("/Root/Child" from a root,
// "Child" below the control).
// The argument may be a boolean, an integer (int), a number (float) or a text (std::string);
// the receiving handler must take that type.

#include <string>
#include <variant>
#include <vector>

#include "platform/scene/FieldCodec.h"
#include "platform/scene/Object.h"

class GameObject;
class MessageArg;

struct UiMessageBinding {
    using Argument = std::variant<std::monostate, bool, int, float, std::string>;
    Ref<GameObject> target;
    std::string message;
    Argument argument;

    // Sends the message with the fixed argument, else with `value`. A binding whose target is
    // gone or has no handler is reported once (with `owner` naming the control).
    void Invoke(const MessageArg& value, std::string_view owner) const;
    static void InvokeAll(const std::vector<UiMessageBinding>& bindings, const MessageArg& value, std::string_view owner);
};

bool ReadValue(const Json& j, UiMessageBinding& out, DataContext& c);
