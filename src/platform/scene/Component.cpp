/*
 * Passes a component's requests on to its owner object and to that object's world, which runs the
 * timers and routines. It also keeps the cache behind Component::Cast: each target type gets an id
 * from NewCastId, and CachedCast and RememberCast use that id as an index into the table held by
 * the component's registered type. Accessors such as transform() dereference the owner, so they
 * need a component already attached to an object.
 */
#include "platform/scene/Component.h"

#include "platform/scene/ComponentType.h"
#include "platform/scene/RoutineScheduler.h"
#include "platform/scene/World.h"

Component::~Component() = default;

int Component::NewCastId() {
    static int next = 0;
    return next++;
}

int Component::CachedCast(const Component& component, int castId) {
    const ComponentType* type = component.type_;
    if (!type || castId >= static_cast<int>(type->casts.size())) return kCastUnknown;
    return type->casts[static_cast<size_t>(castId)];
}

void Component::RememberCast(const Component& component, int castId, int offset) {
    const ComponentType* type = component.type_;
    if (!type) return;
    // Ids are shared by all registered types, so the table can grow by several slots at once: id 5
    // on an empty table makes six entries, with 0 to 4 left unknown rather than failed.
    if (castId >= static_cast<int>(type->casts.size())) type->casts.resize(static_cast<size_t>(castId) + 1, kCastUnknown);
    type->casts[static_cast<size_t>(castId)] = offset;
}

Transform& Component::transform() const { return owner_->transform(); }
World& Component::world() const { return owner_->world(); }
const std::string& Component::name() const { return owner_->name(); }
bool Component::CompareTag(std::string_view tag) const { return owner_->CompareTag(tag); }

void Component::SetEnabled(bool enabled) {
    // Without an owner there is no world to tell, so only the flag changes.
    if (owner_) owner_->world().SetComponentEnabled(*this, enabled);
    else enabled_ = enabled;
}

bool Component::isActiveAndEnabled() const { return enabled_ && owner_ && owner_->activeInHierarchy() && !destroyed_; }

bool Component::IsBeingDestroyed() const { return destroyed_; }

TimerId Component::InvokeRepeating(std::function<void()> fn, float delay, float interval) {
    return world().AddTimer(*this, std::move(fn), delay, interval);
}

void Component::CancelInvoke(TimerId id) { world().CancelTimer(id); }
void Component::CancelInvoke() { world().CancelTimers(*this); }
bool Component::IsInvoking() const { return world().HasTimers(*this); }

RoutineHandle Component::StartRoutine(Routine routine) {
    if (!owner_ || !owner_->activeInHierarchy() || destroyed_) return {};
    return world().Routines().Start(*this, std::move(routine));
}

void Component::StopRoutine(const RoutineHandle& handle) { world().Routines().Stop(handle); }
void Component::StopAllRoutines() { world().Routines().StopAll(*this); }
