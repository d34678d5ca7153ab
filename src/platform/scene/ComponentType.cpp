/*
 * Keeps the program-wide table of component types and answers lookups by data-file name or C++
 * type. Register takes ownership of each description; afterwards the name index owns it and the
 * type index only points at it. Bases are looked up through the registry on each walk, so
 * FindField, FindMessage and IsA should run only once every base has registered.
 */
#include "platform/scene/ComponentType.h"

#include <map>

#include "platform/log/Log.h"

namespace {

struct Registry {
    // Types are kept in nodes that never move, so pointers stay valid as more register.
    std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> byName;
    std::unordered_map<std::type_index, ComponentType*> byType;
};

Registry& TheRegistry() {
    // Built on the first call, so static initialisers in other files can register in any order.
    static Registry registry;
    return registry;
}

}  // namespace

const ComponentType* ComponentType::Base() const {
    // Component and the void default both end the chain; an unregistered base ends it too, because
    // Find returns null.
    if (baseType == std::type_index(typeid(Component)) || baseType == std::type_index(typeid(void))) return nullptr;
    return ComponentTypes::Find(baseType);
}

const FieldDesc* ComponentType::FindField(std::string_view field, const ComponentType** owner) const {
    for (const ComponentType* t = this; t; t = t->Base()) {
        for (auto& f : t->fields) {
            if (f.name == field) {
                if (owner) *owner = t;
                return &f;
            }
        }
    }
    return nullptr;
}

void ComponentType::Flatten() const {
    // Derived handlers override base handlers of the same name.
    std::vector<const ComponentType*> chain;
    for (const ComponentType* t = this; t; t = t->Base()) chain.push_back(t);
    // Walks from the root base down, so if a base and a derived type both register "OnHit", the
    // derived entry is written last and wins. The index points into the messages vectors, which
    // must not change afterwards.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (auto& m : (*it)->messages) messageIndex_[m.name] = &m;
    flattened_ = true;
}

const MessageDesc* ComponentType::FindMessage(std::string_view message) const {
    if (!flattened_) Flatten();
    auto it = messageIndex_.find(std::string(message));
    return it == messageIndex_.end() ? nullptr : it->second;
}

bool ComponentType::IsA(const ComponentType& other) const {
    for (const ComponentType* t = this; t; t = t->Base())
        if (t == &other) return true;
    return false;
}

bool ComponentTypes::Register(ComponentType type) {
    Registry& r = TheRegistry();
    // The first registration of a name stays in force; a later one is logged and dropped.
    if (r.byName.count(type.name)) {
        Log::Error("Component type registered twice: " + type.name);
        return false;
    }
    auto owned = std::make_unique<ComponentType>(std::move(type));
    ComponentType* raw = owned.get();
    r.byType[raw->type] = raw;
    r.byName.emplace(raw->name, std::move(owned));
    return true;
}

const ComponentType* ComponentTypes::Find(std::string_view name) {
    auto& byName = TheRegistry().byName;
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second.get();
}

const ComponentType* ComponentTypes::Find(std::type_index type) {
    auto& byType = TheRegistry().byType;
    auto it = byType.find(type);
    return it == byType.end() ? nullptr : it->second;
}

std::vector<std::string> ComponentTypes::Names() {
    std::vector<std::string> names;
    for (auto& [name, type] : TheRegistry().byName) names.push_back(name);
    return names;
}

std::unique_ptr<Component> ComponentTypes::Create(std::string_view name) {
    const ComponentType* type = Find(name);
    if (!type || !type->factory) return nullptr;
    auto component = type->factory();
    // Setting the type here makes a later Bind return at once.
    component->type_ = type;
    return component;
}

void ComponentTypes::Bind(Component& component) {
    if (component.type_) return;
    component.type_ = Find(std::type_index(typeid(component)));
}
