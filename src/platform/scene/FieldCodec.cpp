/*
 * Converts JSON values into typed fields and resolves the object paths used in data files. Each
 * ReadValue overload here checks kind and range first and writes its output only on success; on
 * failure it records the reason through DataContext::Fail and returns false, so the field keeps
 * its earlier value. ReadRecord goes through the keys of an object and hands each value to the
 * reader of the matching field. Enum names and values sit in one shared registry, filled by
 * EnumNames::Register and consulted by ReadEnumValue.
 */
#include "platform/scene/FieldCodec.h"

#include <cmath>
#include <limits>
#include <map>

#include <nlohmann/json.hpp>

#include "platform/scene/ComponentType.h"
#include "platform/scene/TemplateLibrary.h"
#include "platform/scene/World.h"

namespace {

// Reads every integer width through a 64-bit signed value and narrows only after the range check,
// so 300 read into an 8-bit unsigned field is refused instead of wrapping to 44. Whole-valued
// floats are accepted: 3.0 gives 3, while 3.5 fails.
template <class Int>
bool ReadInteger(const Json& j, Int& out, DataContext& c) {
    std::int64_t v = 0;
    if (j.is_number_integer() || j.is_number_unsigned()) {
        // An unsigned value above the signed 64-bit maximum would turn negative in the conversion
        // below, so it is refused first.
        if (j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return c.Fail("integer out of range");
        v = j.get<std::int64_t>();
    } else if (j.is_number_float()) {
        const double d = j.get<double>();
        if (!std::isfinite(d) || d != std::floor(d)) return c.Fail("expected an integer, got a fraction");
        // The bound lies just inside the signed 64-bit limit of about 9.22e18, because casting a
        // double outside that range is undefined.
        if (d < -9.2e18 || d > 9.2e18) return c.Fail("integer out of range");
        v = static_cast<std::int64_t>(d);
    } else {
        return c.Fail(std::string("expected an integer, got ") + JsonTypeName(j));
    }
    if (v < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
        v > static_cast<std::int64_t>(std::numeric_limits<Int>::max()))
        return c.Fail("integer " + std::to_string(v) + " out of range");
    out = static_cast<Int>(v);
    return true;
}

// Fills out with between minCount and maxCount numbers and leaves any slots beyond the array's
// length untouched, so callers can preset defaults there. A bad element in the middle leaves out
// partly written, which is why callers pass a local buffer and copy it only on success.
bool ReadFloats(const Json& j, float* out, size_t minCount, size_t maxCount, DataContext& c, size_t* count = nullptr) {
    if (!j.is_array()) return c.Fail(std::string("expected an array of numbers, got ") + JsonTypeName(j));
    if (j.size() < minCount || j.size() > maxCount) {
        return c.Fail("expected " + std::to_string(minCount) +
                      (minCount == maxCount ? "" : " to " + std::to_string(maxCount)) + " numbers, got " +
                      std::to_string(j.size()));
    }
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) return c.Fail("expected numbers only");
        const double d = j[i].get<double>();
        if (!std::isfinite(d)) return c.Fail("expected finite numbers");
        out[i] = static_cast<float>(d);
    }
    if (count) *count = j.size();
    return true;
}

int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

struct EnumRegistry {
    std::map<std::type_index, std::vector<EnumNames::Entry>> tables;
};
// Created on first use, because KORVO_ENUM registers from static initialisers whose order across
// files is not fixed.
EnumRegistry& Enums() {
    static EnumRegistry r;
    return r;
}

}  // namespace

bool JsonIsArray(const Json& j) { return j.is_array(); }
bool JsonIsObject(const Json& j) { return j.is_object(); }
bool JsonIsString(const Json& j) { return j.is_string(); }
bool JsonIsNull(const Json& j) { return j.is_null(); }
size_t JsonSize(const Json& j) { return j.size(); }
// at() checks the index and throws when it is past the end.
const Json& JsonAt(const Json& j, size_t index) { return j.at(index); }
const char* JsonTypeName(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "an integer";
        case Json::value_t::number_float: return "a number";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "an object";
        default: return "an unsupported value";
    }
}
bool JsonReadString(const Json& j, std::string& out) {
    if (!j.is_string()) return false;
    out = j.get<std::string>();
    return true;
}
// Stricter than ReadValue for integers: a float is refused even when whole, and no error is
// recorded, so the caller must report the failure.
bool JsonReadInteger(const Json& j, std::int64_t& out) {
    if (!j.is_number_integer() && !j.is_number_unsigned()) return false;
    out = j.get<std::int64_t>();
    return true;
}

bool ReadValue(const Json& j, bool& out, DataContext& c) {
    if (!j.is_boolean()) return c.Fail(std::string("expected true or false, got ") + JsonTypeName(j));
    out = j.get<bool>();
    return true;
}
bool ReadValue(const Json& j, int& out, DataContext& c) { return ReadInteger(j, out, c); }
bool ReadValue(const Json& j, std::int64_t& out, DataContext& c) { return ReadInteger(j, out, c); }
bool ReadValue(const Json& j, std::uint8_t& out, DataContext& c) { return ReadInteger(j, out, c); }
bool ReadValue(const Json& j, std::uint16_t& out, DataContext& c) { return ReadInteger(j, out, c); }
bool ReadValue(const Json& j, std::uint32_t& out, DataContext& c) { return ReadInteger(j, out, c); }

bool ReadValue(const Json& j, double& out, DataContext& c) {
    if (!j.is_number()) return c.Fail(std::string("expected a number, got ") + JsonTypeName(j));
    const double d = j.get<double>();
    if (!std::isfinite(d)) return c.Fail("expected a finite number");
    out = d;
    return true;
}

bool ReadValue(const Json& j, float& out, DataContext& c) {
    double d = 0;
    if (!ReadValue(j, d, c)) return false;
    // A value such as 1e39 is finite as a double but beyond the float maximum of about 3.4e38, so
    // it is caught before the cast.
    if (std::abs(d) > std::numeric_limits<float>::max()) return c.Fail("number out of range");
    out = static_cast<float>(d);
    return true;
}

bool ReadValue(const Json& j, std::string& out, DataContext& c) {
    if (!j.is_string()) return c.Fail(std::string("expected a string, got ") + JsonTypeName(j));
    out = j.get<std::string>();
    return true;
}

bool ReadValue(const Json& j, Vector2& out, DataContext& c) {
    float v[2];
    if (!ReadFloats(j, v, 2, 2, c)) return false;
    out = {v[0], v[1]};
    return true;
}

bool ReadValue(const Json& j, Vector3& out, DataContext& c) {
    float v[3];
    if (!ReadFloats(j, v, 3, 3, c)) return false;
    out = {v[0], v[1], v[2]};
    return true;
}

// Three numbers are Euler angles passed to Math::Euler; four are a quaternion in x, y, z, w order.
bool ReadValue(const Json& j, Quaternion& out, DataContext& c) {
    float v[4];
    size_t n = 0;
    if (!ReadFloats(j, v, 3, 4, c, &n)) return false;
    if (n == 3) {
        out = Math::Euler(v[0], v[1], v[2]);
    } else {
        // The constructor takes w first, while the file puts it last.
        Quaternion q(v[3], v[0], v[1], v[2]);
        const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        if (len < 1e-6f) return c.Fail("a rotation quaternion must not be zero");
        // Scaling to unit length lets files hold rounded or unnormalised values: [0, 0, 0, 2] has
        // length 2 and becomes the identity, with w = 1. The check above keeps a near-zero length
        // out of the division.
        out = Quaternion(q.w / len, q.x / len, q.y / len, q.z / len);
    }
    return true;
}

bool ReadValue(const Json& j, Color& out, DataContext& c) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return c.Fail("expected a colour like \"#rrggbb\" or \"#rrggbbaa\"");
        // Alpha starts at 1, so the six-digit form is opaque.
        float channels[4] = {1, 1, 1, 1};
        // Each step takes two digits after the '#', with i / 2 as the channel. "#ff8000" runs for
        // i = 0, 2 and 4 and gives 255, 128 and 0, that is 1.0, about 0.502 and 0.0; the
        // eight-digit form adds i = 6 for alpha.
        for (size_t i = 0; i + 1 < s.size(); i += 2) {
            const int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
            if (hi < 0 || lo < 0) return c.Fail("bad hexadecimal digit in colour");
            channels[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        out = {channels[0], channels[1], channels[2], channels[3]};
        return true;
    }
    // The preset 1 in the last slot is the alpha of a three-number colour.
    float v[4] = {1, 1, 1, 1};
    if (!ReadFloats(j, v, 3, 4, c)) return false;
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

bool ReadValue(const Json& j, TemplateRef& out, DataContext& c) {
    // Null clears the reference, which differs from leaving the key out: then the field keeps its
    // default.
    if (j.is_null()) {
        out = {};
        return true;
    }
    if (!j.is_string()) return c.Fail(std::string("expected a template name, got ") + JsonTypeName(j));
    std::string name = j.get<std::string>();
    // An empty name passes as no template, and without a world there is no library to check
    // against, so the name is stored unchecked.
    if (!name.empty() && c.world() && !c.world()->Templates().Exists(name))
        return c.Fail("missing template \"" + name + "\"");
    out.name = std::move(name);
    return true;
}

// Registering the same type again replaces its whole table.
void EnumNames::Register(std::type_index type, std::vector<Entry> entries) { Enums().tables[type] = std::move(entries); }

bool EnumNames::Find(std::type_index type, const std::string& name, int& value) {
    auto it = Enums().tables.find(type);
    if (it == Enums().tables.end()) return false;
    for (auto& e : it->second) {
        if (name == e.name) {
            value = e.value;
            return true;
        }
    }
    return false;
}

bool EnumNames::IsValue(std::type_index type, int value) {
    auto it = Enums().tables.find(type);
    // A type with no table accepts every integer here, whereas Find rejects every name for it.
    if (it == Enums().tables.end()) return true;
    for (auto& e : it->second)
        if (e.value == value) return true;
    return false;
}

bool ReadEnumValue(const Json& j, std::type_index type, int& out, DataContext& c) {
    if (j.is_string()) {
        // Find writes out only on a match, so an unknown name leaves it unchanged.
        if (!EnumNames::Find(type, j.get<std::string>(), out))
            return c.Fail("unknown value \"" + j.get<std::string>() + "\"");
        return true;
    }
    int v = 0;
    if (!ReadInteger(j, v, c)) return false;
    if (!EnumNames::IsValue(type, v)) return c.Fail("value " + std::to_string(v) + " is not one of the allowed values");
    out = v;
    return true;
}

// Finds the object a data-file path means, or returns null. For "/Root/Child/Leaf", rootName is
// "Root" and "Child/Leaf" is searched below it; "/Root" has no second slash and means the root
// itself. The owner's own hierarchy is tried before other roots, so a template's reference stays
// inside its own copy when names repeat. Paths without a leading slash start at the owner, and "."
// is the owner.
GameObject* ResolveObjectPath(GameObject* owner, const std::string& path) {
    if (!owner) return nullptr;
    if (!path.empty() && path[0] == '/') {
        // Absolute: from the root of the owner's hierarchy, whose own name comes first.
        Transform& root = owner->transform().root();
        std::string_view rest(path);
        rest.remove_prefix(1);
        const size_t slash = rest.find('/');
        const std::string_view rootName = rest.substr(0, slash);
        if (rootName == root.gameObject().name()) {
            if (slash == std::string_view::npos) return &root.gameObject();
            Transform* t = root.Find(rest.substr(slash + 1));
            if (t) return &t->gameObject();
        }
        // Otherwise a root object of the world by that name (active or not: references are
        // resolved before the objects they point at wake up).
        for (GameObject* other : owner->world().RootObjects()) {
            // A root that matches by name but lacks the child does not end the search, since
            // another root may share the name.
            if (other->IsBeingDestroyed() || other->name() != rootName) continue;
            if (slash == std::string_view::npos) return other;
            if (Transform* t = other->transform().Find(rest.substr(slash + 1))) return &t->gameObject();
        }
        return nullptr;
    }
    if (path == ".") return owner;
    Transform* t = owner->transform().Find(path);
    return t ? &t->gameObject() : nullptr;
}

// Reads every key even after a failure, so one pass reports all the errors in the record. Fields
// read successfully keep their new values even when the result is false, and keys absent from the
// JSON leave their fields alone.
bool ReadRecord(const Json& j, void* record, const RecordType& type, DataContext& c) {
    if (!j.is_object()) return c.Fail(std::string("expected an object (") + type.name + "), got " + JsonTypeName(j));
    bool ok = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        // Puts the key on the error path for this iteration and removes it on every way out,
        // including the continue below.
        DataPathScope scope(c, it.key());
        const FieldDesc* field = nullptr;
        for (auto& f : type.fields)
            if (f.name == it.key()) field = &f;
        if (!field) {
            ok = c.Fail(std::string("unknown field of ") + type.name);
            continue;
        }
        // The read stands before ok on purpose: the other way round, the first failure would
        // short-circuit and skip all later fields.
        ok = field->read(record, it.value(), c) && ok;
    }
    return ok;
}
