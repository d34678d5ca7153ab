/*
 * Turns a JSON document into lists of named axis and button bindings and finds entries by name.
 * Parse hands each list element to ReadAxis or ReadButton together with a fresh EntryReader, which
 * checks the fields and holds the first problem met. Accepted entries gather in local lists, and
 * the members are replaced only after both lists were read, so a refused document leaves the
 * earlier bindings in force. The name maps store positions in the two vectors, so vectors and maps
 * must change together.
 */
#include "platform/input/InputBindings.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/assets/Assets.h"
#include "platform/log/Log.h"

namespace {

using nlohmann::json;

// Collects the problems of one entry; the entry is kept only when there are none.
struct EntryReader {
    std::string where;
    std::string error;

    // Stores the first message only and returns false, so a reader can leave with `return
    // r.Fail(...)` and Parse logs the problem that stopped the entry.
    bool Fail(const std::string& what) {
        if (error.empty()) error = what;
        return false;
    }

    bool Name(const json& entry, std::string& out) {
        auto it = entry.find("name");
        if (it == entry.end() || !it->is_string()) return Fail("'name' must be a text");
        out = it->get<std::string>();
        if (out.empty() || out.size() > 64) return Fail("'name' must have 1 to 64 characters");
        return true;
    }

    // An absent key returns true and leaves `out` alone, so a default set by the caller beforehand
    // stays in force. Both ends of the range are allowed, and the check runs on the double, before
    // narrowing to float.
    bool Number(const json& entry, const char* key, float& out, float min, float max) {
        auto it = entry.find(key);
        if (it == entry.end()) return true;
        if (!it->is_number()) return Fail(std::string("'") + key + "' must be a number");
        const double v = it->get<double>();
        if (!std::isfinite(v) || v < min || v > max)
            return Fail(std::string("'") + key + "' must lie in [" + std::to_string(min) + ", " + std::to_string(max) + "]");
        out = static_cast<float>(v);
        return true;
    }

    bool Flag(const json& entry, const char* key, bool& out) {
        auto it = entry.find(key);
        if (it == entry.end()) return true;
        if (!it->is_boolean()) return Fail(std::string("'") + key + "' must be true or false");
        out = it->get<bool>();
        return true;
    }

    // A list of names turned into values by `parse`.
    template <class T, class ParseFn>
    bool NameList(const json& entry, const char* key, std::vector<T>& out, ParseFn parse) {
        auto it = entry.find(key);
        if (it == entry.end()) return true;
        if (!it->is_array() || it->size() > 16) return Fail(std::string("'") + key + "' must be a list of at most 16 names");
        for (const json& item : *it) {
            if (!item.is_string()) return Fail(std::string("'") + key + "' must hold names");
            const std::string name = item.get<std::string>();
            auto value = parse(name);
            // A failure can leave earlier names in `out`; Parse then drops the entry that owns the
            // list, so they are not used.
            if (!value) return Fail(std::string("unknown name '") + name.substr(0, 40) + "' in '" + key + "'");
            out.push_back(*value);
        }
        return true;
    }
};

std::optional<MouseAxis> ParseMouseAxis(std::string_view name) {
    if (name == "X") return MouseAxis::X;
    if (name == "Y") return MouseAxis::Y;
    if (name == "Wheel") return MouseAxis::Wheel;
    return std::nullopt;
}

// Defaults that depend on the source are set before the optional fields are read, because Number
// and Flag write nothing when a key is absent. Fields that do not concern the chosen source are
// ignored, such as 'gravity' on a mouse axis.
bool ReadAxis(const json& entry, EntryReader& r, AxisBinding& a) {
    if (!entry.is_object()) return r.Fail("an entry must be an object");
    if (!r.Name(entry, a.name)) return false;
    auto src = entry.find("source");
    if (src == entry.end() || !src->is_string()) return r.Fail("'source' must be \"keys\", \"mouse\", \"gamepad\" or \"touch\"");
    const std::string source = src->get<std::string>();
    if (source == "keys") {
        a.source = AxisBinding::Source::Keys;
        a.sensitivity = 3.0f;
        a.gravity = 3.0f;
        if (!r.NameList(entry, "negative", a.negative, ParseKeyCode)) return false;
        if (!r.NameList(entry, "positive", a.positive, ParseKeyCode)) return false;
        if (a.negative.empty() && a.positive.empty()) return r.Fail("a keys axis needs 'negative' or 'positive' keys");
        if (!r.Number(entry, "gravity", a.gravity, 0.0f, 1000.0f)) return false;
        if (!r.Flag(entry, "snap", a.snap)) return false;
    } else if (source == "mouse" || source == "gamepad") {
        auto axis = entry.find("axis");
        if (axis == entry.end() || !axis->is_string()) return r.Fail("'axis' must name an axis");
        const std::string axisName = axis->get<std::string>();
        if (source == "mouse") {
            a.source = AxisBinding::Source::Mouse;
            a.sensitivity = 0.1f;
            auto m = ParseMouseAxis(axisName);
            if (!m) return r.Fail("unknown mouse axis '" + axisName.substr(0, 40) + "' (X, Y or Wheel)");
            a.mouseAxis = *m;
        } else {
            a.source = AxisBinding::Source::Gamepad;
            a.deadZone = 0.19f;
            auto g = ParseGamepadAxis(axisName);
            if (!g) return r.Fail("unknown game-pad axis '" + axisName.substr(0, 40) + "'");
            a.gamepadAxis = *g;
            // The limit stays below 1 because ApplyDeadZone in InputState.cpp divides by 1 -
            // deadZone.
            if (!r.Number(entry, "deadZone", a.deadZone, 0.0f, 0.99f)) return false;
        }
    } else if (source == "touch") {
        a.source = AxisBinding::Source::Touch;
    } else {
        return r.Fail("unknown source '" + source.substr(0, 40) + "'");
    }
    if (!r.Number(entry, "sensitivity", a.sensitivity, 0.0f, 1000.0f)) return false;
    if (!r.Flag(entry, "invert", a.invert)) return false;
    return true;
}

// An entry with a name and no inputs is accepted: InputState then knows the button, and
// SetVirtualButton can still hold it.
bool ReadButton(const json& entry, EntryReader& r, ButtonBinding& b) {
    if (!entry.is_object()) return r.Fail("an entry must be an object");
    if (!r.Name(entry, b.name)) return false;
    if (!r.NameList(entry, "keys", b.keys, ParseKeyCode)) return false;
    if (!r.NameList(entry, "gamepad", b.gamepadButtons, ParseGamepadButton)) return false;
    if (!r.NameList(entry, "gamepadTriggers", b.gamepadTriggers, ParseGamepadAxis)) return false;
    if (auto it = entry.find("mouse"); it != entry.end()) {
        if (!it->is_array() || it->size() > 8) return r.Fail("'mouse' must be a list of button numbers");
        for (const json& item : *it) {
            if (!item.is_number_integer()) return r.Fail("'mouse' must hold button numbers");
            // Read as 64 bits so that the range test sees the real number: 4294967296 cut to 32
            // bits first would become 0 and pass as a button.
            const auto n = item.get<std::int64_t>();
            if (n < 0 || n >= InputBindings::kMaxMouseButtons)
                return r.Fail("mouse button " + std::to_string(n) + " is out of range 0-" +
                              std::to_string(InputBindings::kMaxMouseButtons - 1));
            b.mouseButtons.push_back(static_cast<int>(n));
        }
    }
    return true;
}

}  // namespace

bool InputBindings::Parse(std::string_view text, std::string_view file) {
    const std::string prefix = "Input: bindings '" + std::string(file) + "'";
    // The last argument turns parse exceptions off; bad text yields a discarded value instead,
    // which has to be caught before `doc` is used.
    json doc = json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) {
        Log::Error(prefix + " is not valid JSON");
        return false;
    }
    if (!doc.is_object()) {
        Log::Error(prefix + " must be an object with \"axes\" and \"buttons\"");
        return false;
    }
    std::vector<AxisBinding> axes;
    std::vector<ButtonBinding> buttons;
    // Returns false only for problems that refuse the whole document. A missing list counts as
    // empty, so `{}` is accepted and removes all bindings, while a bad entry is logged and the
    // loop goes on.
    auto readList = [&](const char* key, auto&& readOne) -> bool {
        auto it = doc.find(key);
        if (it == doc.end()) return true;
        if (!it->is_array()) {
            Log::Error(prefix + ": \"" + key + "\" must be a list");
            return false;
        }
        if (it->size() > kMaxEntries) {
            Log::Error(prefix + ": \"" + key + "\" has more than " + std::to_string(kMaxEntries) + " entries");
            return false;
        }
        for (size_t i = 0; i < it->size(); ++i) {
            EntryReader r;
            if (!readOne((*it)[i], r))
                Log::Error(prefix + ": " + key + "[" + std::to_string(i) + "] skipped: " + r.error);
        }
        return true;
    };
    const bool ok = readList("axes", [&](const json& e, EntryReader& r) {
        AxisBinding a;
        if (!ReadAxis(e, r, a)) return false;
        axes.push_back(std::move(a));
        return true;
    }) && readList("buttons", [&](const json& e, EntryReader& r) {
        ButtonBinding b;
        if (!ReadButton(e, r, b)) return false;
        buttons.push_back(std::move(b));
        return true;
    });
    if (!ok) return false;

    // From here on nothing can refuse the document, so the old bindings may be given up.
    axes_ = std::move(axes);
    buttons_ = std::move(buttons);
    axisIndex_.clear();
    buttonIndex_.clear();
    // Positions count accepted entries, not places in the JSON list. With axes Horizontal, Mouse
    // X, Horizontal, the map holds Horizontal -> {0, 2} and Mouse X -> {1}; if Mouse X was
    // skipped, Horizontal gets {0, 1}.
    for (size_t i = 0; i < axes_.size(); ++i) axisIndex_[axes_[i].name].push_back(i);
    for (size_t i = 0; i < buttons_.size(); ++i) buttonIndex_[buttons_[i].name].push_back(i);
    return true;
}

bool InputBindings::LoadDefault() {
    std::string text;
    if (!Assets::LoadText("input/bindings.json", text)) return false;
    return Parse(text, "input/bindings.json");
}

// The pointer leads into the map, so it must not be kept across a successful Parse, which clears
// the map.
const std::vector<size_t>* InputBindings::FindAxis(std::string_view name) const {
    auto it = axisIndex_.find(name);
    return it == axisIndex_.end() ? nullptr : &it->second;
}

const std::vector<size_t>* InputBindings::FindButton(std::string_view name) const {
    auto it = buttonIndex_.find(name);
    return it == buttonIndex_.end() ? nullptr : &it->second;
}
