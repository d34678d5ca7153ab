#pragma once
// The component type registry: each component type registers, next to its class, its
// data-file name, its factory, the fields data files may set and its named-message
// handlers. A derived type names its base and inherits the base's fields and handlers.
//
//   KORVO_COMPONENT(GameManager, Base<Component>(),
//       Field("UserName", &GameManager::UserName),
//       Message("OnHit", &GameManager::OnHit));
//
// Registration runs from static initialisers; lookups resolve bases lazily, so the order
// in which files initialise does not matter.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/FieldCodec.h"
#include "platform/scene/Message.h"

struct FieldDesc {
    std::string name;
    // `target` points at the object of the type that registered the field.
    std::function<bool(void* target, const Json& value, DataContext& c)> read;
};

struct MessageDesc {
    std::string name;
    bool takesArgument = false;
    std::type_index argumentType = typeid(void);
    std::function<void(Component& receiver, const MessageArg& arg)> invoke;
};

class ComponentType {
public:
    std::string name;
    std::type_index type = typeid(void);
    std::type_index baseType = typeid(void);
    std::function<std::unique_ptr<Component>()> factory;  // empty for abstract types
    std::function<void*(Component*)> cast;                // Component* -> the registered type
    std::vector<FieldDesc> fields;
    std::vector<MessageDesc> messages;
    unsigned char frameCallbacks = Component::kAllFrameCallbacks;  // Component::FrameCallback bits
    mutable std::vector<int> casts;  // Component::Cast's outcomes for this type, by cast id

    const ComponentType* Base() const;
    // Searches this type, then its bases. Returns the type that registered it in `owner`.
    const FieldDesc* FindField(std::string_view field, const ComponentType** owner = nullptr) const;
    const MessageDesc* FindMessage(std::string_view message) const;
    bool IsA(const ComponentType& other) const;

private:
    friend class ComponentTypes;
    mutable bool flattened_ = false;
    mutable std::unordered_map<std::string, const MessageDesc*> messageIndex_;
    void Flatten() const;
};

class ComponentTypes {
public:
    static bool Register(ComponentType type);
    static const ComponentType* Find(std::string_view name);
    static const ComponentType* Find(std::type_index type);
    template <class T>
    static const ComponentType* Of() {
        return Find(std::type_index(typeid(T)));
    }
    static std::vector<std::string> Names();
    static std::unique_ptr<Component> Create(std::string_view name);
    // Sets the component's type from its dynamic type (nearest registered base).
    static void Bind(Component& component);
};

namespace registration {

template <class C>
struct BaseTag {
    std::type_index type = typeid(C);
};

struct Entry {
    enum Kind { kBase, kField, kMessage };
    explicit Entry(Kind k) : kind(k) {}
    Kind kind;
    std::type_index base = typeid(void);
    FieldDesc field;
    MessageDesc message;
};

// The frame callbacks T overrides, found at compile time: `&Probe::Update` names the class
// that declares the nearest Update, Component itself when nobody below it does. The probe
// derives from T so that protected overrides may be named.
template <class T>
struct FrameCallbackProbe : T {
    static constexpr unsigned char Bits() {
        using Empty = void (Component::*)();
        unsigned char bits = 0;
        if (!std::is_same_v<decltype(&FrameCallbackProbe::FixedUpdate), Empty>) bits |= Component::kFixedUpdate;
        if (!std::is_same_v<decltype(&FrameCallbackProbe::Update), Empty>) bits |= Component::kUpdate;
        if (!std::is_same_v<decltype(&FrameCallbackProbe::LateUpdate), Empty>) bits |= Component::kLateUpdate;
        if (!std::is_same_v<decltype(&FrameCallbackProbe::OnGUI), Empty>) bits |= Component::kOnGUI;
        return bits;
    }
};

template <class T>
constexpr unsigned char FrameCallbacksOf() {
    if constexpr (std::is_final_v<T>) {
        return Component::kAllFrameCallbacks;
    } else {
        return FrameCallbackProbe<T>::Bits();
    }
}

}  // namespace registration

template <class B>
registration::Entry Base() {
    registration::Entry e(registration::Entry::kBase);
    e.base = typeid(B);
    return e;
}

template <class C, class M>
registration::Entry Field(const char* name, M C::*member) {
    registration::Entry e(registration::Entry::kField);
    e.field.name = name;
    e.field.read = [member](void* target, const Json& value, DataContext& c) {
        return ReadValue(value, static_cast<C*>(target)->*member, c);
    };
    return e;
}

template <class C>
registration::Entry Message(const char* name, void (C::*method)()) {
    registration::Entry e(registration::Entry::kMessage);
    e.message.name = name;
    e.message.invoke = [method](Component& receiver, const MessageArg&) { (static_cast<C&>(receiver).*method)(); };
    return e;
}

template <class C, class A>
registration::Entry Message(const char* name, void (C::*method)(A)) {
    using Arg = std::decay_t<A>;
    registration::Entry e(registration::Entry::kMessage);
    e.message.name = name;
    e.message.takesArgument = true;
    e.message.argumentType = typeid(Arg);
    e.message.invoke = [method](Component& receiver, const MessageArg& arg) {
        if (const Arg* value = arg.As<Arg>()) (static_cast<C&>(receiver).*method)(*value);
    };
    return e;
}

template <class T>
bool RegisterComponentType(const char* name, std::vector<registration::Entry> entries) {
    ComponentType type;
    type.name = name;
    type.type = typeid(T);
    type.baseType = typeid(Component);
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
        type.factory = [] { return std::unique_ptr<Component>(new T()); };
    }
    type.cast = [](Component* c) -> void* { return static_cast<T*>(c); };
    type.frameCallbacks = registration::FrameCallbacksOf<T>();
    for (auto& e : entries) {
        switch (e.kind) {
            case registration::Entry::kBase: type.baseType = e.base; break;
            case registration::Entry::kField: type.fields.push_back(std::move(e.field)); break;
            case registration::Entry::kMessage: type.messages.push_back(std::move(e.message)); break;
        }
    }
    return ComponentTypes::Register(std::move(type));
}

#define KORVO_CONCAT_INNER(a, b) a##b
#define KORVO_CONCAT(a, b) KORVO_CONCAT_INNER(a, b)

#define KORVO_COMPONENT(T, ...)                                                  \
    namespace {                                                                  \
    [[maybe_unused]] const bool KORVO_CONCAT(korvoRegistered_, T) =              \
        RegisterComponentType<T>(#T, std::vector<registration::Entry>{__VA_ARGS__}); \
    }

#define KORVO_RECORD(T, ...)                                                     \
    const RecordType& RecordTraits<T>::Type() {                                  \
        static const RecordType type = [] {                                      \
            RecordType r{#T, {}};                                                \
            for (auto& e : std::vector<registration::Entry>{__VA_ARGS__})        \
                if (e.kind == registration::Entry::kField) r.fields.push_back(e.field); \
            return r;                                                            \
        }();                                                                     \
        return type;                                                             \
    }

#define KORVO_ENUM(T, ...)                                                       \
    namespace {                                                                  \
    [[maybe_unused]] const bool KORVO_CONCAT(korvoEnum_, T) = [] {               \
        EnumNames::Register(typeid(T), std::vector<EnumNames::Entry>{__VA_ARGS__}); \
        return true;                                                             \
    }();                                                                         \
    }
