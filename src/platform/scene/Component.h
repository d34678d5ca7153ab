#pragma once
// Base of all behaviour. A component belongs to exactly one GameObject for its whole life.
//
// Lifecycle, in the order the world calls it (all on the main thread):
//   Awake        once, when the object is first active in the hierarchy after the component
//                is created (for a scene or template: after every object of it is built and
//                every data field is set, in depth-first object order, component order).
//   OnEnable     right after Awake, and whenever the component becomes enabled while its
//                object is active in the hierarchy (or the object becomes active).
//   Start        once, before the component's first FixedUpdate or Update, if it is enabled.
//   FixedUpdate  every physics step (Time::fixedDeltaTime, 0.02 s by default), before the
//                simulation advances; zero or several times per frame.
//   Update       once per frame.
//   (repeating timers and routines run here, after every Update)
//   LateUpdate   once per frame, after timers and routines.
//   OnGUI        once per GUI pass, after rendering.
//   OnDisable    when the component is disabled, its object deactivated, or before OnDestroy.
//   OnDestroy    once, at the end of the frame in which the component or its object was
//                destroyed (only if Awake ran).
//   OnApplicationQuit  on every live component when the program stops, before teardown.
// Contact and trigger callbacks come from the physics step (see platform/physics).
// Disabled components get no FixedUpdate/Update/LateUpdate/OnGUI, but still receive named
// messages, timers and routines (they stop only when the object is inactive or destroyed).

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/scene/Object.h"

class GameObject;
class Transform;
class World;
class Routine;
struct RoutineHandle;
class ComponentType;
class Collider;
struct Collision;
struct ControllerColliderHit;

using TimerId = unsigned long long;

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    World& world() const;
    const std::string& name() const;
    bool CompareTag(std::string_view tag) const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled and on an object active in the hierarchy: the component is running.
    bool isActiveAndEnabled() const;
    // Destroy() has been called on this component or its object; it goes at the end of the frame.
    bool IsBeingDestroyed() const;

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInParent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;

    // The registered type of this component (data-file name, fields, message handlers).
    const ComponentType* Type() const { return type_; }

    // dynamic_cast<T*>(component), for GetComponent and its kin. The outcome of a cast, and
    // the pointer offset it applies, depend only on the complete type of the object: they are
    // worked out once per registered type and remembered (main thread only, as all scene
    // access). Components of unregistered types are cast every time.
    template <class T>
    static T* Cast(Component* component);

    // The per-frame callbacks a type declares (itself or a base below Component); the world
    // calls a component only in the passes its type takes part in.
    enum FrameCallback : unsigned char {
        kFixedUpdate = 1,
        kUpdate = 2,
        kLateUpdate = 4,
        kOnGUI = 8,
        kAllFrameCallbacks = 15,
    };

    // Repeating timer: `fn` first after `delay` seconds, then every `interval` seconds
    // (interval <= 0: once). Runs while this component exists and its object is active.
    TimerId InvokeRepeating(std::function<void()> fn, float delay, float interval);
    TimerId Invoke(std::function<void()> fn, float delay) { return InvokeRepeating(std::move(fn), delay, 0.0f); }
    void CancelInvoke(TimerId id);
    void CancelInvoke();  // every timer of this component
    bool IsInvoking() const;

    // Routines over frames (see Routine.h). They run while this component exists and its
    // object is active; deactivating the object stops them for good.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopAllRoutines();

    // Physics callbacks, called by the physics system during the physics step on the
    // components of both objects involved (and of the rigid body's object). Triggers: a
    // collider marked as trigger overlapping another collider. Collisions: solid contact.
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerStay(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}
    virtual void OnCollisionStay(const Collision& /*collision*/) {}
    virtual void OnCollisionExit(const Collision& /*collision*/) {}
    // From the capsule character controller, for each contact of a Move.
    virtual void OnControllerColliderHit(const ControllerColliderHit& /*hit*/) {}

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnGUI() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationQuit() {}

private:
    static constexpr int kCastUnknown = -0x7fffffff;
    static constexpr int kCastNone = kCastUnknown + 1;
    static int NewCastId();
    static int CachedCast(const Component& component, int castId);
    static void RememberCast(const Component& component, int castId, int offset);

    friend class World;
    friend class GameObject;
    friend class ComponentTypes;
    friend class SceneBuilder;

    GameObject* owner_ = nullptr;
    const ComponentType* type_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool onEnableDelivered_ = false;  // between OnEnable and OnDisable
    bool destroyed_ = false;          // Destroy() called
    unsigned char frameCallbacks_ = kAllFrameCallbacks;  // the passes the world calls it in
};

#include "platform/scene/GameObject.h"

template <class T>
T* Component::Cast(Component* component) {
    static const int castId = NewCastId();
    const int known = CachedCast(*component, castId);
    if (known == kCastNone) return nullptr;
    if (known != kCastUnknown) return reinterpret_cast<T*>(reinterpret_cast<char*>(component) + known);
    T* cast = dynamic_cast<T*>(component);
    const std::ptrdiff_t offset = cast ? reinterpret_cast<char*>(cast) - reinterpret_cast<char*>(component) : 0;
    RememberCast(*component, castId, cast ? static_cast<int>(offset) : kCastNone);
    return cast;
}

template <class T>
T* Component::GetComponent() const {
    return owner_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInParent() const {
    return owner_->GetComponentInParent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return owner_->GetComponentInChildren<T>(includeInactive);
}
