#pragma once
// A registry slot: a weak reference to the one live component of a manager type, typed
// even where only a forward declaration of the type is visible. Reads as empty once the
// component is destroyed.

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

template <class T>
class RegistrySlot {
public:
    // `typed` is `component` as a T* (the registered type's cast); both name one object.
    void Set(Component* component, void* typed) {
        component_.Reset(component);
        typed_ = component ? static_cast<T*>(typed) : nullptr;
    }
    void Clear() { Set(nullptr, nullptr); }

    T* Get() const { return component_ ? typed_ : nullptr; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return static_cast<bool>(component_); }
    Component* AsComponent() const { return component_.Get(); }
    // The slot's object, for named messages to a manager whose type is not visible here.
    GameObject* Object() const { return component_ ? &component_->gameObject() : nullptr; }

private:
    Ref<Component> component_;
    T* typed_ = nullptr;
};
