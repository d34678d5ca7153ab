#pragma once
// Readers that turn a JSON value from a data file into a typed field. One overload per
// supported type; containers, records, enums and references compose them. Every reader
// checks the JSON type and range and reports a failure through the DataContext.
// Only nlohmann's forward header is included here: the readers are defined in one file.

#include <cstdint>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/math/Math.h"
#include "platform/scene/DataContext.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Object.h"

using Json = nlohmann::json;

class GameObject;
class Component;

// A reference to a template by name ("characters/Player"); instantiated through the world.
struct TemplateRef {
    std::string name;
    bool empty() const { return name.empty(); }
    bool operator==(const TemplateRef&) const = default;
};

bool ReadValue(const Json& j, bool& out, DataContext& c);
bool ReadValue(const Json& j, int& out, DataContext& c);
bool ReadValue(const Json& j, std::int64_t& out, DataContext& c);
bool ReadValue(const Json& j, std::uint8_t& out, DataContext& c);
bool ReadValue(const Json& j, std::uint16_t& out, DataContext& c);
bool ReadValue(const Json& j, std::uint32_t& out, DataContext& c);
bool ReadValue(const Json& j, float& out, DataContext& c);
bool ReadValue(const Json& j, double& out, DataContext& c);
bool ReadValue(const Json& j, std::string& out, DataContext& c);
bool ReadValue(const Json& j, Vector2& out, DataContext& c);
bool ReadValue(const Json& j, Vector3& out, DataContext& c);
bool ReadValue(const Json& j, Quaternion& out, DataContext& c);  // [x,y,z] Euler degrees or [x,y,z,w]
bool ReadValue(const Json& j, Color& out, DataContext& c);       // [r,g,b(,a)] 0-1 or "#rrggbb(aa)"
bool ReadValue(const Json& j, TemplateRef& out, DataContext& c);  // must name an existing template

// JSON access for the generic readers below (defined with the rest).
bool JsonIsArray(const Json& j);
bool JsonIsObject(const Json& j);
bool JsonIsString(const Json& j);
bool JsonIsNull(const Json& j);
size_t JsonSize(const Json& j);
const Json& JsonAt(const Json& j, size_t index);
const char* JsonTypeName(const Json& j);
bool JsonReadString(const Json& j, std::string& out);
bool JsonReadInteger(const Json& j, std::int64_t& out);

// Enumerations: an integer, or a name registered with EnumNames::Register.
class EnumNames {
public:
    struct Entry {
        const char* name;
        int value;
    };
    static void Register(std::type_index type, std::vector<Entry> entries);
    static bool Find(std::type_index type, const std::string& name, int& value);
    static bool IsValue(std::type_index type, int value);  // true when none are registered
};
bool ReadEnumValue(const Json& j, std::type_index type, int& out, DataContext& c);

template <class E>
    requires std::is_enum_v<E>
bool ReadValue(const Json& j, E& out, DataContext& c) {
    int v = 0;
    if (!ReadEnumValue(j, typeid(E), v, c)) return false;
    out = static_cast<E>(v);
    return true;
}

template <class T>
bool ReadValue(const Json& j, std::vector<T>& out, DataContext& c) {
    if (!JsonIsArray(j)) return c.Fail(std::string("expected an array, got ") + JsonTypeName(j));
    std::vector<T> values(JsonSize(j));
    bool ok = true;
    for (size_t i = 0; i < values.size(); ++i) {
        DataPathScope scope(c, i);
        if constexpr (std::is_same_v<T, bool>) {
            bool b = false;
            ok = ReadValue(JsonAt(j, i), b, c) && ok;
            values[i] = b;
        } else {
            ok = ReadValue(JsonAt(j, i), values[i], c) && ok;
        }
    }
    if (ok) out = std::move(values);
    return ok;
}

// Object references: a path string, resolved after the whole scene or template is built.
// null or "" is no reference. For a component type, the object's first component of it.
GameObject* ResolveObjectPath(GameObject* owner, const std::string& path);
template <class T>
bool ReadValue(const Json& j, Ref<T>& out, DataContext& c) {
    if (JsonIsNull(j)) {
        out.Reset();
        return true;
    }
    std::string path;
    if (!JsonReadString(j, path)) return c.Fail(std::string("expected an object path, got ") + JsonTypeName(j));
    if (path.empty()) {
        out.Reset();
        return true;
    }
    Ref<T>* target = &out;
    c.DeferObjectReference(path, [target](GameObject* object) {
        if constexpr (std::is_same_v<T, GameObject>) {
            target->Reset(object);
        } else {
            target->Reset(object ? object->template GetComponent<T>() : nullptr);
        }
    });
    return true;
}

// Plain records inside components (a table of presets, say): register their fields with
// KORVO_RECORD in a .cpp file and declare them with KORVO_DECLARE_RECORD in the header.
struct FieldDesc;
struct RecordType {
    const char* name;
    std::vector<FieldDesc> fields;
};
bool ReadRecord(const Json& j, void* record, const RecordType& type, DataContext& c);

template <class T>
struct RecordTraits {
    static constexpr bool isRecord = false;
};

template <class T>
    requires RecordTraits<T>::isRecord
bool ReadValue(const Json& j, T& out, DataContext& c) {
    return ReadRecord(j, &out, RecordTraits<T>::Type(), c);
}

#define KORVO_DECLARE_RECORD(T)                 \
    template <>                                 \
    struct RecordTraits<T> {                    \
        static constexpr bool isRecord = true;  \
        static const RecordType& Type();        \
    }
