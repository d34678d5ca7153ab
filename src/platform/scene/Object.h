#pragma once
// Base of everything that lives in a world (objects and components) and the weak handle
// that every cross-reference uses. A handle reads as absent as soon as its object has been
// destroyed, so no code ever reads through a pointer to a destroyed object.

#include <cstdint>
#include <memory>
#include <string>

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Unique in the process, never reused.
    std::int64_t GetInstanceID() const { return instanceId_; }

    // The token that handles watch; reset when the object is destroyed.
    const std::shared_ptr<const char>& LifeToken() const { return life_; }
    void EndLife() { life_.reset(); }

private:
    std::shared_ptr<const char> life_;
    std::int64_t instanceId_;
};

// A non-owning reference to an Object (or any class derived from it). Reads as absent
// (false, nullptr) once the object is destroyed. Cheap to copy; single-threaded.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) { Reset(object); }
    template <class U>
    Ref(const Ref<U>& other) : life_(other.RawLife()), ptr_(other.RawPointer()) {}

    void Reset(T* object = nullptr) {
        ptr_ = object;
        life_ = object ? std::weak_ptr<const char>(static_cast<const Object*>(object)->LifeToken())
                       : std::weak_ptr<const char>();
        if (object && life_.expired()) ptr_ = nullptr;
    }

    T* Get() const { return life_.expired() ? nullptr : ptr_; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& other) const { return Get() == other.Get(); }
    bool operator==(const T* other) const { return Get() == other; }

    // A handle from an object's life token and a pointer of the wanted type, for code that
    // holds only a forward declaration of T (registry slots).
    static Ref FromParts(std::weak_ptr<const char> life, T* ptr) {
        Ref r;
        r.life_ = std::move(life);
        r.ptr_ = ptr;
        return r;
    }

    // For conversions between handle types only.
    const std::weak_ptr<const char>& RawLife() const { return life_; }
    T* RawPointer() const { return ptr_; }

private:
    std::weak_ptr<const char> life_;
    T* ptr_ = nullptr;
};

template <class T>
Ref<T> MakeRef(T* object) {
    return Ref<T>(object);
}
