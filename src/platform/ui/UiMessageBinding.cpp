/*
 * Sends a control's event as named messages to other objects, and reads such bindings from JSON. A
 * control passes its own value to InvokeAll, which runs the bindings in list order; a fixed
 * argument in a binding takes the place of that value. Targets are looked up at the moment of
 * sending, so a missing object is logged and skipped without stopping the bindings after it.
 */
#include "platform/ui/UiMessageBinding.h"

#include <nlohmann/json.hpp>

#include "platform/log/Log.h"
#include "platform/scene/World.h"

void UiMessageBinding::Invoke(const MessageArg& value, std::string_view owner) const {
    GameObject* object = target.Get();
    if (!object) {
        // The key joins owner and message, so each failing pair gets its own log entry while
        // repeated clicks add no more.
        Log::ErrorOnce(std::string("UiMessageBinding.target.") + std::string(owner) + "." + message,
                       "UI: '" + std::string(owner) + "' sends '" + message + "' to an object that does not exist");
        return;
    }
    bool handled = false;
    // An unset argument (monostate) forwards the control's value; otherwise the argument is
    // wrapped in its own type, and the handler must accept exactly that type.
    std::visit(
        [&](const auto& fixed) {
            using T = std::decay_t<decltype(fixed)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                handled = object->world().SendMessage(*object, message, value);
            else
                handled = object->world().SendMessage(*object, message, MessageArg(fixed));
        },
        argument);
    if (!handled)
        Log::ErrorOnce(std::string("UiMessageBinding.handler.") + std::string(owner) + "." + message,
                       "UI: '" + std::string(owner) + "' sends '" + message + "' to '" + object->name() +
                           "', which has no handler for it");
}

void UiMessageBinding::InvokeAll(const std::vector<UiMessageBinding>& bindings, const MessageArg& value,
                                 std::string_view owner) {
    for (const UiMessageBinding& b : bindings) b.Invoke(value, owner);
}

bool ReadValue(const Json& j, UiMessageBinding& out, DataContext& c) {
    if (!j.is_object()) return c.Fail(std::string("expected an object with \"target\" and \"message\", got ") + j.type_name());
    // Unknown keys are refused, so a misspelt "argument" fails here instead of silently sending
    // the control's own value.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "target" && it.key() != "message" && it.key() != "argument")
            return c.Fail("unknown key '" + it.key().substr(0, 40) + "' (target, message, argument)");
    auto message = j.find("message");
    if (message == j.end() || !message->is_string() || message->get_ref<const std::string&>().empty())
        return c.Fail("\"message\" must be a non-empty text");
    UiMessageBinding binding;
    binding.message = message->get<std::string>();
    if (auto arg = j.find("argument"); arg != j.end()) {
        // The JSON type picks the variant alternative: 2 becomes an int, 2.0 a float.
        if (arg->is_boolean()) binding.argument = arg->get<bool>();
        else if (arg->is_number_integer()) {
            // Read as 64 bits so the range can be tested before narrowing: 3000000000 is refused
            // rather than wrapped to a negative int.
            const auto v = arg->get<std::int64_t>();
            if (v < INT32_MIN || v > INT32_MAX) return c.Fail("\"argument\" is out of the 32-bit range");
            binding.argument = static_cast<int>(v);
        } else if (arg->is_number_float()) binding.argument = arg->get<float>();
        else if (arg->is_string()) binding.argument = arg->get<std::string>();
        else return c.Fail("\"argument\" must be a boolean, a number or a text");
    }
    // The target is read last, straight into `out`, so `out` is complete only when this function
    // returns true.
    out.message = std::move(binding.message);
    out.argument = std::move(binding.argument);
    auto target = j.find("target");
    if (target == j.end()) return c.Fail("\"target\" must name an object");
    return ReadValue(*target, out.target, c);
}
