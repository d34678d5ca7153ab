#pragma once
// The one optional, typed argument of a named message ("OnHit", "Pickup", ...). It refers
// to the caller's value for the duration of the delivery only.

#include <typeindex>
#include <typeinfo>
#include <type_traits>

class MessageArg {
public:
    MessageArg() = default;
    template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, MessageArg>>>
    MessageArg(const T& value) : ptr_(&value), type_(typeid(std::decay_t<T>)) {}

    bool Empty() const { return ptr_ == nullptr; }
    std::type_index Type() const { return type_; }
    template <class T>
    const T* As() const {
        return type_ == std::type_index(typeid(T)) ? static_cast<const T*>(ptr_) : nullptr;
    }

private:
    const void* ptr_ = nullptr;
    std::type_index type_ = typeid(void);
};
