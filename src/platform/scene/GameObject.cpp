/*
 * Creates a scene object and passes changes of its tag, active flag, parent and components on to
 * its world. Setters store the new value before calling the world, so it sees the object already
 * changed. Adding a component by name ends in Attach, which takes ownership of it.
 */
#include "platform/scene/GameObject.h"

#include "platform/log/Log.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

GameObject::GameObject(World& world, std::string name) : world_(world), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() = default;

void GameObject::SetTag(std::string tag) {
    if (tag == tag_) return;
    std::string old = std::move(tag_);
    tag_ = std::move(tag);
    world_.OnTagChanged(*this, old);
}

// Out-of-range values go to the nearer end: -1 becomes 0 and 40 becomes 31.
void GameObject::SetLayer(int layer) { layer_ = layer < 0 ? 0 : (layer > 31 ? 31 : layer); }

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    world_.RefreshActivation(*this);
}

Component* GameObject::AddComponent(std::string_view typeName) {
    auto component = ComponentTypes::Create(typeName);
    if (!component) {
        Log::Error("AddComponent: unknown component type \"" + std::string(typeName) + "\"");
        return nullptr;
    }
    return Attach(std::move(component));
}

Component* GameObject::Attach(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    raw->owner_ = this;
    // A component added to an object already marked destroyed is marked too, so lookups skip it.
    if (destroyed_) raw->destroyed_ = true;
    components_.push_back(std::move(component));
    // raw is still valid here: the move above passed on ownership, not the component itself.
    world_.OnComponentAttached(*raw);
    return raw;
}

Component* GameObject::GetComponentByTypeName(std::string_view typeName) const {
    const ComponentType* type = ComponentTypes::Find(typeName);
    if (!type) return nullptr;
    for (const auto& c : components_)
        if (c->Type() && c->Type()->IsA(*type) && !c->destroyed_) return c.get();
    return nullptr;
}

void GameObject::OnParentChanged() { world_.RefreshActivation(*this); }
