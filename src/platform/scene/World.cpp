/*
 * Runs a scene world: it owns the game objects, drives their component callbacks frame by frame,
 * and loads and unloads scenes. Objects are owned by one map, while name order, tags, types and
 * frame passes are kept as side lists of raw pointers that must be updated whenever something is
 * attached or freed. Destroy only marks and queues; the memory goes at a point where no frame loop
 * or callback is running, which inFrame_ and callbackDepth_ track. Scene loads are held back by
 * the same two values. RunFrame fixes the order of starts, physics, updates, timers, routines,
 * rendering and cleanup.
 */
#include "platform/scene/World.h"

#include <algorithm>
#include <exception>

#include "platform/log/Log.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/RoutineScheduler.h"
#include "platform/scene/SceneBuilder.h"
#include "platform/scene/SceneLoadOperation.h"
#include "platform/scene/TemplateLibrary.h"

namespace {
// Never left pointing at a destroyed world (a scope does not restore one).
World* currentWorld = nullptr;
// Worlds whose constructor has finished and whose destructor has not; WorldScope consults it
// before it makes a remembered world current again.
std::vector<const World*> liveWorlds;
// Compares addresses only and never reads through the pointer, so it can be asked about a world
// that has already been destroyed.
bool IsLive(const World* world) { return std::find(liveWorlds.begin(), liveWorlds.end(), world) != liveWorlds.end(); }
// Scene handle given to objects that stay when a single-mode load clears the others.
constexpr int kPersistentScene = -1;
// Bounds the catch-up after a long frame; RunFrame drops the backlog that is left when the bound
// is hit.
constexpr int kMaxPhysicsStepsPerFrame = 8;
constexpr int kMaxTimerCatchUp = 100;
// Stops OnDestroy handlers that keep destroying further things from holding FreePendingDestroys
// forever; what is still queued after the last round waits for the next call.
constexpr int kMaxDestroyRounds = 64;

// Counts a world callback for as long as it runs: nothing is freed under a running callback.
class CallbackScope {
public:
    explicit CallbackScope(int& depth) : depth_(depth) { ++depth_; }
    ~CallbackScope() { --depth_; }
    // A copy would decrement the shared counter a second time, so copying is ruled out.
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    int& depth_;
};
}  // namespace

// ============================================================================
// Construction and the current world
// ============================================================================

World::World(Clock* clock) : routines_(std::make_unique<RoutineScheduler>(*this)), templates_(std::make_unique<TemplateLibrary>()) {
    // Without a clock the world makes and owns a manual one. A clock passed in is only borrowed
    // and must outlive the world.
    if (!clock) {
        ownedClock_ = std::make_unique<ManualClock>();
        clock = ownedClock_.get();
    }
    clock_ = clock;
    // The first Step measures from here, so time the clock had counted before the world existed
    // does not enter the first frame.
    lastClock_ = clock_->Now();
    activeScene_ = CreateSceneHandle("");
    liveWorlds.push_back(this);
    // The first world becomes current by itself; later ones need MakeCurrent or a WorldScope.
    if (!currentWorld) currentWorld = this;
}

// Makes this world current for the teardown, so that callbacks that ask for World::Current() reach
// the world being closed, then puts back the one that was current before, or null if that was this
// world.
World::~World() {
    World* previous = currentWorld;
    currentWorld = this;
    // Tear down every object, children with their roots; callbacks still see a live world.
    for (GameObject* root : RootObjects()) MarkDestroyed(*root);
    // Runs after every root has been marked, so a find made from an OnDestroy handler already
    // skips the objects that are still waiting their turn.
    for (GameObject* root : RootObjects()) DestroyObjectNow(root);
    for (auto& [ptr, owned] : owned_) DestroyObjectNow(ptr);
    // Must come after the objects: DestroyObjectNow calls into both the routine scheduler and the
    // systems.
    routines_.reset();
    systems_.clear();
    // From here on a WorldScope that remembers this world will not make it current again.
    std::erase(liveWorlds, this);
    currentWorld = previous == this ? nullptr : previous;
}

// Ends the process when there is no world, since a reference has no null to return; callers that
// can do without one use CurrentOrNull.
World& World::Current() {
    if (!currentWorld) {
        Log::Assert("World::Current() called with no world. Create a World (and make it current) first.");
        std::terminate();
    }
    return *currentWorld;
}

World* World::CurrentOrNull() { return currentWorld; }
void World::MakeCurrent() { currentWorld = this; }

WorldScope::WorldScope(World& world) : previous_(World::CurrentOrNull()) { world.MakeCurrent(); }
WorldScope::~WorldScope() {
    // The previous world may have been destroyed inside the scope (a test bed closing peers).
    if (previous_ && IsLive(previous_)) previous_->MakeCurrent();
}

// ============================================================================
// Objects and destruction
// ============================================================================

GameObject* World::CreateObject(std::string name, Transform* parent) {
    auto owned = std::make_unique<GameObject>(*this, std::move(name));
    GameObject* object = owned.get();
    // A child joins its parent's scene, so an object created under a persistent parent is
    // persistent too. Only a root takes the active scene.
    object->sceneHandle_ = parent ? parent->gameObject().sceneHandle_ : activeScene_;
    owned_.emplace(object, std::move(owned));
    objectOrder_.push_back(object);
    byTag_[object->tag_].push_back(object);
    if (parent) object->transform_.SetParent(parent, false);
    // Until built_ is set, UpdateActiveState treats the object as inactive, so attaching it to its
    // parent cannot wake it. Activation is then worked out once, with the parent in place.
    object->built_ = true;
    RefreshActivation(*object);
    return object;
}

GameObject* World::Instantiate(std::string_view templateName, const Vector3& position, const Quaternion& rotation,
                               Transform* parent) {
    SceneBuilder builder(*this);
    GameObject* object = builder.InstantiateTemplate(templateName, parent);
    if (!object) return nullptr;
    object->SetTemplateName(std::string(templateName));
    object->transform().SetPosition(position);
    // Name, position and rotation are set before Finish, so whatever Finish sets off finds the
    // object already in its place.
    object->transform().SetRotation(rotation);
    builder.Finish();
    return object;
}

// Flags the object, its components and its whole subtree without calling anything. Finds, messages
// and frame passes test the flag, so they pass over the objects at once although the memory is
// freed later.
void World::MarkDestroyed(GameObject& object) {
    object.destroyed_ = true;
    for (auto& c : object.components_) c->destroyed_ = true;
    for (Transform* child : object.transform_.children()) MarkDestroyed(child->gameObject());
}

// Null and already marked objects are ignored, so a second Destroy does not queue a second entry.
// With a delay the object stays fully alive until it is due: at time_ 10 a delay of 2 gives 12,
// and the first frame whose time_ reaches 12 marks it.
void World::Destroy(GameObject* object, float delay) {
    if (!object || object->destroyed_) return;
    if (delay > 0.0f) {
        // Held as a Ref because the object may be freed by other means before the delay ends. The
        // bool tells ProcessDelayedDestroys which type to cast back to.
        delayedDestroys_.push_back({Ref<Object>(object), false, time_ + delay});
        return;
    }
    MarkDestroyed(*object);
    pendingDestroy_.push_back(object);
}

void World::Destroy(Component* component, float delay) {
    if (!component || component->destroyed_) return;
    if (delay > 0.0f) {
        delayedDestroys_.push_back({Ref<Object>(component), true, time_ + delay});
        return;
    }
    component->destroyed_ = true;
    pendingComponentDestroy_.push_back(component);
}

// Frees right away only between frames and outside callbacks; otherwise it does nothing and the
// queue stays as it is.
void World::FlushDestroyed() {
    // In a frame the frame's own loops still walk the objects: the end of the frame frees.
    if (inFrame_ || callbackDepth_ > 0) return;
    FreePendingDestroys();
}

// Each round takes both queues away before working on them, so destroys requested by handlers land
// in fresh queues and are handled in the next round. Components go before objects.
void World::FreePendingDestroys() {
    // Destruction may destroy more (OnDestroy handlers); loop until settled.
    for (int round = 0; round < kMaxDestroyRounds && (!pendingDestroy_.empty() || !pendingComponentDestroy_.empty());
         ++round) {
        auto components = std::move(pendingComponentDestroy_);
        pendingComponentDestroy_.clear();
        std::vector<Ref<Component>> refs(components.begin(), components.end());
        for (auto& r : refs)
            if (Component* c = r.Get()) DestroyComponentNow(c);
        auto objects = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        // An OnDestroy handler may free an object that comes later in this batch; through a Ref
        // that entry reads as null and is skipped.
        std::vector<Ref<GameObject>> orefs(objects.begin(), objects.end());
        for (auto& r : orefs)
            if (GameObject* o = r.Get()) DestroyObjectNow(o);
    }
    // Freed entries were only nulled so that loops walking by index kept their positions. The gaps
    // are closed here, once those loops are over.
    std::erase(components_, nullptr);
    for (auto& pass : framePasses_) std::erase(pass, nullptr);
    std::erase(objectOrder_, nullptr);
}

// Frees at once, even in the middle of a frame, with OnDisable and OnDestroy run before it
// returns. An object that Destroy has marked but not yet freed is accepted too, and its queue
// entry is dropped on the way.
void World::DestroyImmediate(GameObject* object) {
    // The map is searched by address before the object is touched, so a pointer this world does
    // not own is turned away unread.
    if (!object || !owned_.count(object)) return;
    MarkDestroyed(*object);
    DestroyObjectNow(object);
}

void World::DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    // The mark goes on the whole tree from the root down, because UnloadScenesExceptPersistent
    // looks only at the handle of each root.
    GameObject& root = object->transform().root().gameObject();
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        o->sceneHandle_ = kPersistentScene;
        for (Transform* child : o->transform_.children()) stack.push_back(&child->gameObject());
    }
}

size_t World::ObjectCount() const { return owned_.size(); }

// Runs one component callback with the depth counter raised, which holds back frees and scene
// loads until it returns. A std::exception is logged and swallowed, so one throwing component does
// not cut short the loop that called it.
void World::CallQuietly(Component& c, void (Component::*fn)(), const char* what) {
    CallbackScope scope(callbackDepth_);
    try {
        (c.*fn)();
    } catch (const std::exception& e) {
        Log::Exception(std::string(what) + " of " + (c.type_ ? c.type_->name : "component") + " on \"" + c.name() +
                       "\" threw: " + e.what());
    }
}

// Takes one object out of the world for good, in a fixed order: children, OnDisable, OnDestroy,
// systems, routines and timers, side lists, and last the memory. An object that is no longer in
// owned_ is ignored, which makes a repeated call harmless.
void World::DestroyObjectNow(GameObject* object) {
    auto it = owned_.find(object);
    if (it == owned_.end()) return;
    // Children first, so that a parent's OnDestroy can still read its children's handles
    // to nothing stale: by the time it runs they are gone.
    while (!object->transform_.children().empty()) DestroyObjectNow(&object->transform_.children().back()->gameObject());

    // Every OnDisable comes before the first OnDestroy, so a handler can still reach its sibling
    // components in both loops. The flag is cleared before the call, so a nested disable does not
    // deliver OnDisable twice.
    for (auto& c : object->components_) {
        if (c->onEnableDelivered_) {
            c->onEnableDelivered_ = false;
            CallQuietly(*c, &Component::OnDisable, "OnDisable");
        }
    }
    for (auto& c : object->components_) {
        // A component that never woke, for example on an object that was never active, gets no
        // OnDestroy either.
        if (c->awoken_) CallQuietly(*c, &Component::OnDestroy, "OnDestroy");
    }
    // Systems are told while the object still has its components and its parent link.
    for (auto& sys : systems_) sys->OnObjectDestroyed(*this, *object);
    routines_->StopAllOf(*object);
    for (auto& c : object->components_) {
        CancelTimers(*c);
        ForgetComponent(*c);
    }
    // Leaving the parent's child list is what lets the parent's own loop over its children come to
    // an end.
    if (object->transform_.parent()) object->transform_.parent()->DetachChild(&object->transform_);
    object->transform_.parent_ = nullptr;
    auto& tagged = byTag_[object->tag_];
    tagged.erase(std::remove(tagged.begin(), tagged.end(), object), tagged.end());
    // Nulled, not erased, so the other positions stay put until FreePendingDestroys compacts the
    // list.
    std::replace(objectOrder_.begin(), objectOrder_.end(), object, static_cast<GameObject*>(nullptr));
    std::erase(pendingDestroy_, object);
    object->EndLife();
    // Ownership moves to a local first, so the map entry is already gone when the object's
    // destructor runs at the end of this function.
    auto owned = std::move(it->second);
    owned_.erase(it);
}

// The same sequence as for a whole object, but for one component; the siblings and the object
// stay. Erasing it from the object's list comes last, because that frees it.
void World::DestroyComponentNow(Component* c) {
    if (!c->owner_) return;
    GameObject& object = *c->owner_;
    if (c->onEnableDelivered_) {
        c->onEnableDelivered_ = false;
        CallQuietly(*c, &Component::OnDisable, "OnDisable");
    }
    if (c->awoken_) CallQuietly(*c, &Component::OnDestroy, "OnDestroy");
    CancelTimers(*c);
    routines_->StopAll(*c);
    ForgetComponent(*c);
    auto& list = object.components_;
    list.erase(std::remove_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; }), list.end());
}

// Undoes the registrations of OnComponentAttached, and both must cover the same lists: a pointer
// left behind in one of them would dangle. The walked lists get a null in place; the type lists
// are shortened directly.
void World::ForgetComponent(Component& c) {
    std::replace(components_.begin(), components_.end(), &c, static_cast<Component*>(nullptr));
    for (int p = 0; p < kFramePasses; ++p)
        if (c.frameCallbacks_ & (1u << p))
            std::replace(framePasses_[p].begin(), framePasses_[p].end(), &c, static_cast<Component*>(nullptr));
    for (const ComponentType* t = c.type_; t; t = t->Base()) {
        auto& list = byType_[t];
        list.erase(std::remove(list.begin(), list.end(), &c), list.end());
    }
    c.EndLife();
}

// Registers a new component in the lists it belongs to, then wakes it if its object is already
// active. On an inactive object nothing is called here; WakeComponents does it at activation.
void World::OnComponentAttached(Component& component) {
    ComponentTypes::Bind(component);
    // A type of its own registers what it overrides; an unregistered type derived from a
    // registered one may override anything.
    const ComponentType* type = component.type_;
    component.frameCallbacks_ = type && type->type == std::type_index(typeid(component)) ? type->frameCallbacks
                                                                                          : Component::kAllFrameCallbacks;
    components_.push_back(&component);
    // One bit for each pass, with the numbers RunPass is called with: a mask of 6 has bits 1 and 2
    // set and puts the component in the Update and LateUpdate lists only.
    for (int p = 0; p < kFramePasses; ++p)
        if (component.frameCallbacks_ & (1u << p)) framePasses_[p].push_back(&component);
    // Listed under its own type and every base, so a find by a base type is a single lookup that
    // also returns derived components.
    for (const ComponentType* t = component.type_; t; t = t->Base()) byType_[t].push_back(&component);
    if (component.owner_->activeInHierarchy_) {
        component.awoken_ = true;
        CallQuietly(component, &Component::Awake, "Awake");
        // Awake may have disabled or destroyed the component or deactivated its object, so all
        // three are tested again before OnEnable.
        if (component.enabled_ && !component.destroyed_ && component.owner_->activeInHierarchy_) {
            component.onEnableDelivered_ = true;
            CallQuietly(component, &Component::OnEnable, "OnEnable");
            startQueue_.push_back(Ref<Component>(&component));
        }
    }
}

void World::RefreshActivation(GameObject& object) {
    const Transform* parent = object.transform_.parent();
    Activate(object, parent ? parent->gameObject().activeInHierarchy_ : true);
}

void World::Activate(GameObject& object, bool parentActive) {
    // Work out the new state of the whole subtree first, so that every Awake and OnEnable
    // already sees its siblings and children as active (finds, messages), then call them
    // in depth-first order.
    std::vector<Ref<GameObject>> woken, slept;
    UpdateActiveState(object, parentActive, woken, slept);
    for (auto& ref : slept)
        if (GameObject* o = ref.Get()) SleepComponents(*o);
    for (auto& ref : woken)
        if (GameObject* o = ref.Get()) {
            // An Awake or OnEnable earlier in the list may have deactivated this object again.
            if (o->activeInHierarchy_) WakeComponents(*o);
        }
}

void World::UpdateActiveState(GameObject& object, bool parentActive, std::vector<Ref<GameObject>>& woken,
                              std::vector<Ref<GameObject>>& slept) {
    // An object is active only if its parent is, its own switch is on, and it is built and not
    // destroyed.
    const bool active = parentActive && object.activeSelf_ && object.built_ && !object.destroyed_;
    if (active != object.activeInHierarchy_) {
        // Only objects whose state really changes are listed. If a parent is switched off and its
        // child was already off by itself, the parent goes to slept and the child to neither list.
        object.activeInHierarchy_ = active;
        (active ? woken : slept).emplace_back(&object);
    }
    for (Transform* child : object.transform_.children()) UpdateActiveState(child->gameObject(), active, woken, slept);
}

void World::WakeComponents(GameObject& object) {
    // Copy: Awake may add components.
    std::vector<Ref<Component>> comps;
    for (auto& c : object.components_) comps.emplace_back(c.get());
    for (auto& ref : comps) {
        Component* c = ref.Get();
        // An Awake that switches the object off ends the loop; the components not reached keep
        // awoken_ false and get their Awake at the next activation.
        if (!object.activeInHierarchy_) break;
        if (!c || c->destroyed_) continue;
        if (!c->awoken_) {
            c->awoken_ = true;
            CallQuietly(*c, &Component::Awake, "Awake");
        }
        if (c->enabled_ && !c->onEnableDelivered_ && !c->destroyed_ && object.activeInHierarchy_) {
            // Set before the call, so that an OnEnable that disables its own component is answered
            // with OnDisable.
            c->onEnableDelivered_ = true;
            CallQuietly(*c, &Component::OnEnable, "OnEnable");
            // Start is not called here but queued for RunStarts. A component that has started once
            // is not queued again when it is re-enabled.
            if (!c->started_) startQueue_.push_back(Ref<Component>(c));
        }
    }
}

// Leaves awoken_ and started_ as they are, so a later activation brings OnEnable alone for
// components that have been through Awake and Start.
void World::SleepComponents(GameObject& object) {
    for (auto& c : object.components_) {
        if (c->onEnableDelivered_) {
            c->onEnableDelivered_ = false;
            CallQuietly(*c, &Component::OnDisable, "OnDisable");
        }
    }
    // Routines end for good when their object is deactivated.
    routines_->StopAllOf(object);
}

void World::SetComponentEnabled(Component& c, bool enabled) {
    if (c.enabled_ == enabled) return;
    c.enabled_ = enabled;
    // On an inactive object only the flag is stored; WakeComponents reads it when the object
    // becomes active.
    if (!c.owner_ || !c.owner_->activeInHierarchy_ || c.destroyed_) return;
    if (enabled && !c.onEnableDelivered_) {
        if (!c.awoken_) {
            c.awoken_ = true;
            CallQuietly(c, &Component::Awake, "Awake");
        }
        c.onEnableDelivered_ = true;
        CallQuietly(c, &Component::OnEnable, "OnEnable");
        if (!c.started_) startQueue_.push_back(Ref<Component>(&c));
    } else if (!enabled && c.onEnableDelivered_) {
        c.onEnableDelivered_ = false;
        CallQuietly(c, &Component::OnDisable, "OnDisable");
    }
}

// Wakes a batch of built trees. States are worked out for all roots before the first Awake runs,
// so objects in one tree already count as active for handlers in another.
void World::ActivateBuilt(const std::vector<GameObject*>& roots) {
    // Mark everything built first, so that Awake of the first object already finds all
    // the others (by type, name or reference).
    std::vector<GameObject*> stack(roots.begin(), roots.end());
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        o->built_ = true;
        for (Transform* child : o->transform_.children()) stack.push_back(&child->gameObject());
    }
    std::vector<Ref<GameObject>> woken, slept;
    for (GameObject* root : roots) {
        if (!owned_.count(root)) continue;
        const Transform* parent = root->transform_.parent();
        UpdateActiveState(*root, parent ? parent->gameObject().activeInHierarchy_ : true, woken, slept);
    }
    for (auto& ref : woken)
        if (GameObject* o = ref.Get()) {
            if (o->activeInHierarchy_) WakeComponents(*o);
        }
}

// Expects object.tag_ to hold the new tag already. The object goes to the end of the new tag's
// list, so FindWithTag prefers objects that carried the tag earlier.
void World::OnTagChanged(GameObject& object, const std::string& oldTag) {
    auto& old = byTag_[oldTag];
    old.erase(std::remove(old.begin(), old.end(), &object), old.end());
    byTag_[object.tag_].push_back(&object);
}

// ============================================================================
// Finds
// ============================================================================

std::vector<Component*> World::FindComponentsOfType(const ComponentType& type, bool includeInactive) const {
    std::vector<Component*> out;
    auto it = byType_.find(&type);
    if (it == byType_.end()) return out;
    for (Component* c : it->second)
        if (!c->destroyed_ && (includeInactive || c->owner_->activeInHierarchy_)) out.push_back(c);
    return out;
}

std::vector<GameObject*> World::RootObjects() const {
    std::vector<GameObject*> roots;
    for (GameObject* o : objectOrder_)
        if (o && !o->transform_.parent()) roots.push_back(o);
    return roots;
}

// Returns the first active match in creation order. In "/Root/Arm/Hand" the slash demands a
// parentless object named "Root", and "Arm/Hand" is then looked up below it; a plain "Hand"
// matches at any depth.
GameObject* World::Find(std::string_view nameOrPath) const {
    if (nameOrPath.empty()) return nullptr;
    const bool rootOnly = nameOrPath.front() == '/';
    if (rootOnly) nameOrPath.remove_prefix(1);
    const size_t slash = nameOrPath.find('/');
    if (slash == std::string_view::npos) {
        for (GameObject* o : objectOrder_) {
            if (!o || o->destroyed_ || !o->activeInHierarchy_ || o->name_ != nameOrPath) continue;
            if (rootOnly && o->transform_.parent()) continue;
            return o;
        }
        return nullptr;
    }
    // A path: its first name must be a root when it starts with '/', any object otherwise.
    const std::string_view first = nameOrPath.substr(0, slash), rest = nameOrPath.substr(slash + 1);
    for (GameObject* o : objectOrder_) {
        if (!o || o->destroyed_ || o->name_ != first) continue;
        if (rootOnly && o->transform_.parent()) continue;
        // If the path fails below this object or ends at an inactive one, the search goes on with
        // the next object of the same first name.
        if (Transform* t = o->transform_.Find(rest)) {
            GameObject& found = t->gameObject();
            if (found.activeInHierarchy_ && !found.destroyed_) return &found;
        }
    }
    return nullptr;
}

GameObject* World::FindWithTag(std::string_view tag) const {
    auto it = byTag_.find(std::string(tag));
    if (it == byTag_.end()) return nullptr;
    for (GameObject* o : it->second)
        if (!o->destroyed_ && o->activeInHierarchy_) return o;
    return nullptr;
}

std::vector<GameObject*> World::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    auto it = byTag_.find(std::string(tag));
    if (it == byTag_.end()) return out;
    for (GameObject* o : it->second)
        if (!o->destroyed_ && o->activeInHierarchy_) out.push_back(o);
    return out;
}

// ============================================================================
// Named messages
// ============================================================================

bool World::Deliver(GameObject& object, std::string_view name, const MessageArg& arg) {
    if (!object.activeInHierarchy_ || object.destroyed_) return false;
    bool delivered = false;
    // Copy: a handler may add or destroy components.
    std::vector<Ref<Component>> receivers;
    for (auto& c : object.components_) receivers.emplace_back(c.get());
    for (auto& ref : receivers) {
        Component* c = ref.Get();
        if (!c || c->destroyed_ || !c->type_) continue;
        const MessageDesc* handler = c->type_->FindMessage(name);
        if (!handler) continue;
        // A handler without a parameter accepts any argument. One with a parameter needs exactly
        // the type that was sent; no conversion is tried.
        if (handler->takesArgument && handler->argumentType != arg.Type()) {
            Log::ErrorOnce(c->type_->name + "." + std::string(name) + "/" + arg.Type().name(),
                           "Message \"" + std::string(name) + "\" reached " + c->type_->name +
                               " with an argument of the wrong type; the handler was skipped.");
            continue;
        }
        try {
            CallbackScope scope(callbackDepth_);
            handler->invoke(*c, arg);
        } catch (const std::exception& e) {
            Log::Exception("Message \"" + std::string(name) + "\" handler of " + c->type_->name + " threw: " + e.what());
        }
        delivered = true;
    }
    return delivered;
}

bool World::SendMessage(GameObject& object, std::string_view name, const MessageArg& arg) {
    return Deliver(object, name, arg);
}

bool World::SendMessageUpwards(GameObject& object, std::string_view name, const MessageArg& arg) {
    std::vector<Ref<GameObject>> chain;
    // The chain is recorded before the first delivery, so a handler that changes a parent does not
    // change who receives the message.
    for (Transform* t = &object.transform(); t; t = t->parent()) chain.emplace_back(&t->gameObject());
    bool delivered = false;
    // Deliver stands on the left of ||, so it runs for every object even after an earlier one has
    // answered.
    for (auto& ref : chain)
        if (GameObject* o = ref.Get()) delivered = Deliver(*o, name, arg) || delivered;
    return delivered;
}

bool World::BroadcastMessage(GameObject& object, std::string_view name, const MessageArg& arg) {
    std::vector<Ref<GameObject>> all;
    std::vector<GameObject*> stack{&object};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        all.emplace_back(o);
        auto& children = o->transform_.children();
        // Pushed in reverse so the stack returns them in order: for children A and B, B goes in
        // first and A comes out first, followed by all of A's subtree before B.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(&(*it)->gameObject());
    }
    bool delivered = false;
    for (auto& ref : all)
        if (GameObject* o = ref.Get()) delivered = Deliver(*o, name, arg) || delivered;
    return delivered;
}

// ============================================================================
// Timers
// ============================================================================

TimerId World::AddTimer(Component& owner, std::function<void()> fn, float delay, float interval) {
    const TimerId id = nextTimerId_++;
    timers_.push_back({id, Ref<Component>(&owner), std::move(fn), time_ + std::max(0.0f, delay), interval});
    return id;
}

void World::CancelTimer(TimerId id) {
    // Only the function is cleared. Erasing here would shift the entries under RunTimers when a
    // callback cancels a timer; RunTimers removes the empty ones at its end.
    for (auto& t : timers_)
        if (t.id == id) t.fn = nullptr;
}

void World::CancelTimers(const Component& owner) {
    for (auto& t : timers_)
        if (t.owner.Get() == &owner) t.fn = nullptr;
}

bool World::HasTimers(const Component& owner) const {
    for (auto& t : timers_)
        if (t.fn && t.owner.Get() == &owner) return true;
    return false;
}

void World::RunTimers() {
    // Timers added while running wait for the next frame. A repeating timer that fell
    // behind (a long frame) catches up, at most kMaxTimerCatchUp runs in one frame.
    const size_t count = timers_.size();
    for (size_t i = 0; i < count; ++i) {
        for (int runs = 0; runs < kMaxTimerCatchUp; ++runs) {
            Timer& t = timers_[i];
            if (!t.fn) break;
            Component* owner = t.owner.Get();
            if (!owner || owner->destroyed_) {
                t.fn = nullptr;
                break;
            }
            // A timer whose object is inactive is kept and waits. Its due time does not move, so a
            // repeating one makes up the missed runs after reactivation.
            if (!owner->gameObject().activeInHierarchy() || t.next > time_) break;
            auto fn = t.fn;  // the timer may be cancelled (or the vector grow) inside
            if (t.interval > 0.0f) {
                // Advances from the due time and not from time_, so late frames cause no drift.
                // With next 1.0, interval 0.25 and time_ 1.6 it runs for 1.0, 1.25 and 1.5 and is
                // left at 1.75.
                t.next += t.interval;
            } else {
                t.fn = nullptr;
            }
            try {
                fn();
            } catch (const std::exception& e) {
                Log::Exception(std::string("Timer threw: ") + e.what());
            }
            // Read again by index, since the callback may have added timers and moved the storage.
            if (timers_[i].interval <= 0.0f) break;
        }
    }
    std::erase_if(timers_, [](const Timer& t) { return !t.fn; });
}

// ============================================================================
// Frame and time
// ============================================================================

bool World::HasManualClock() const { return dynamic_cast<ManualClock*>(clock_) != nullptr; }

void World::SetFixedDeltaTime(float seconds) {
    // Values out of range, NaN included, are ignored and the old step is kept. The lower bound
    // also keeps the physics loop from running with a step of zero.
    if (seconds >= 0.0005f && seconds <= 1.0f) fixedDeltaTime_ = seconds;
}

double World::realtimeSinceStartup() const { return clock_->Now(); }

void World::Step() {
    const double now = clock_->Now();
    // A clock that went backwards gives a frame of zero length, not negative time.
    const double dt = std::max(0.0, now - lastClock_);
    lastClock_ = now;
    RunFrame(static_cast<float>(dt));
}

void World::Advance(float seconds) {
    auto* manual = dynamic_cast<ManualClock*>(clock_);
    if (!manual) {
        Log::Assert("World::Advance needs a manual clock; use Step() with a real clock.");
        return;
    }
    manual->Advance(seconds);
    Step();
}

void World::AdvanceFrames(int frames, float secondsPerFrame) {
    for (int i = 0; i < frames; ++i) Advance(secondsPerFrame);
}

std::vector<WorldSystem*> World::SortedSystems() const {
    std::vector<WorldSystem*> sorted;
    for (auto& s : systems_) sorted.push_back(s.get());
    // Systems of equal order keep the sequence they have in systems_.
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->Order() < b->Order(); });
    return sorted;
}

// Repeats until the queue stays empty, because a Start may create or enable components that need
// their own Start in the same frame.
void World::RunStarts() {
    while (!startQueue_.empty()) {
        auto queue = std::move(startQueue_);
        startQueue_.clear();
        for (auto& ref : queue) {
            Component* c = ref.Get();
            // A component disabled before its Start is dropped here and queued again when it is
            // next enabled. Enabling it twice can leave two entries, and started_ makes the second
            // one do nothing.
            if (!c || c->started_ || c->destroyed_ || !c->isActiveAndEnabled()) continue;
            c->started_ = true;
            CallQuietly(*c, &Component::Start, "Start");
        }
    }
}

// Runs one whole frame with this world as the current one. The systems are sorted once near the
// top, so one added during the frame takes part from the next frame on.
void World::RunFrame(float dt) {
    WorldScope scope(*this);
    // What was destroyed, and scenes asked for by callbacks, between frames go before this
    // frame sees them.
    FlushDestroyed();
    // Loads run before inFrame_ is raised and only with no callback active; otherwise LoadScene
    // would just put them back in the queue.
    if (callbackDepth_ == 0 && !pendingLoads_.empty()) {
        auto loads = std::move(pendingLoads_);
        pendingLoads_.clear();
        for (auto& load : loads) LoadScene(load.name, load.mode);
    }
    inFrame_ = true;
    ++frameCount_;
    deltaTime_ = dt;
    time_ += dt;
    const auto systems = SortedSystems();

    for (auto* s : systems) s->BeginFrame(*this);
    RunStarts();

    // Physics steps at the fixed rate; a long frame runs a bounded number of them.
    accumulator_ += dt;
    int steps = 0;
    // With a step of 0.02 a frame of 0.05 runs two steps and carries 0.01 over to the next frame.
    // The small tolerance keeps rounding from delaying a step that is due.
    while (accumulator_ >= fixedDeltaTime_ - 1e-9 && steps < kMaxPhysicsStepsPerFrame) {
        inFixedStep_ = true;
        fixedTime_ += fixedDeltaTime_;
        RunPass(0, &Component::FixedUpdate, "FixedUpdate");
        for (auto* s : systems) s->PhysicsStep(*this, fixedDeltaTime_);
        inFixedStep_ = false;
        accumulator_ -= fixedDeltaTime_;
        ++steps;
        // Components that came up during this step get their Start before the next FixedUpdate.
        RunStarts();
    }
    // A frame of 0.3 at a step of 0.02 runs 8 steps, which use 0.16; the remaining 0.14 is
    // discarded, so slow frames do not pile up more and more physics work.
    if (steps == kMaxPhysicsStepsPerFrame && accumulator_ > fixedDeltaTime_) accumulator_ = 0.0;

    RunStarts();
    RunPass(1, &Component::Update, "Update");
    RunTimers();
    routines_->Step();
    // Before LateUpdate, so objects that fall due now are already skipped there and are freed at
    // the end of this same frame.
    ProcessDelayedDestroys();
    RunPass(2, &Component::LateUpdate, "LateUpdate");
    for (auto* s : systems) s->Network(*this);
    for (auto* s : systems) s->Render(*this);
    for (auto* s : systems) s->BeginGui(*this);
    RunPass(3, &Component::OnGUI, "OnGUI");
    for (auto* s : systems) s->EndGui(*this);
    EndOfFrame();
    inFrame_ = false;
    // After inFrame_ is cleared, so a scene load made by an operation is not held back as one
    // inside a frame.
    StepAsyncLoads();
}

void World::RunPass(int pass, void (Component::*fn)(), const char* what) {
    // Components added during the pass wait for the next one (they have not started yet).
    const auto& list = framePasses_[pass];
    const size_t count = list.size();
    // Walks by index because a callback may add to the list and move its storage. Components freed
    // on the way leave a null in their slot, so none is skipped or visited twice.
    for (size_t i = 0; i < count; ++i) {
        Component* c = list[i];
        // onEnableDelivered_ covers both the component's own switch and its object's state, as it
        // is set and cleared along with OnEnable and OnDisable.
        if (c && c->started_ && !c->destroyed_ && c->onEnableDelivered_) CallQuietly(*c, fn, what);
    }
}

void World::ProcessDelayedDestroys() {
    if (delayedDestroys_.empty()) return;
    std::vector<DelayedDestroy> due;
    std::erase_if(delayedDestroys_, [&](const DelayedDestroy& d) {
        // The target went away before its time, so the entry is dropped.
        if (!d.target) return true;
        if (d.due > time_) return false;
        due.push_back(d);
        return true;
    });
    for (auto& d : due) {
        Object* target = d.target.Get();
        if (!target) continue;
        if (d.isComponent) Destroy(static_cast<Component*>(target));
        else Destroy(static_cast<GameObject*>(target));
    }
}

void World::EndOfFrame() {
    // The frame's loops are done: this is a safe point.
    FreePendingDestroys();
    // Taken out first, so a load requested by the new scenes' callbacks is queued for the start of
    // the next frame and not added to the list being walked.
    auto loads = std::move(pendingLoads_);
    pendingLoads_.clear();
    if (loads.empty()) return;
    for (auto& load : loads) {
        const bool wasInFrame = inFrame_;
        // Lowered for the call, or LoadScene would queue the request again and not carry it out.
        inFrame_ = false;
        LoadScene(load.name, load.mode);
        inFrame_ = wasInFrame;
    }
    // What the new scenes' Awake handlers destroyed.
    FreePendingDestroys();
}

void World::Quit() {
    if (quitDone_) return;
    // Set before any handler runs, so a handler that calls Quit returns at once.
    quitDone_ = true;
    WorldScope scope(*this);
    std::vector<Ref<Component>> all(components_.begin(), components_.end());
    for (auto& ref : all)
        if (Component* c = ref.Get()) {
            // Disabled components are told as well, as long as they have been through Awake.
            // Nothing is destroyed here.
            if (c->awoken_) CallQuietly(*c, &Component::OnApplicationQuit, "OnApplicationQuit");
        }
    for (auto* s : SortedSystems()) s->OnQuit(*this);
}

// ============================================================================
// Scenes
// ============================================================================

int World::CreateSceneHandle(std::string name) {
    const int handle = nextSceneHandle_++;
    scenes_.push_back({handle, std::move(name)});
    return handle;
}

void World::SetActiveScene(int handle) { activeScene_ = handle; }

const std::string& World::ActiveSceneName() const {
    // Gives the function something lasting to refer to when no listed scene has the active handle.
    // Otherwise the result refers into scenes_ and holds only until that list changes.
    static const std::string none;
    for (auto& s : scenes_)
        if (s.handle == activeScene_) return s.name;
    return none;
}

bool World::IsSceneLoaded(std::string_view name) const {
    for (auto& s : scenes_)
        if (s.name == name) return true;
    return false;
}

std::vector<SceneInfo> World::LoadedScenes() const {
    std::vector<SceneInfo> out;
    for (auto& s : scenes_)
        if (!s.name.empty()) out.push_back(s);
    return out;
}

void World::UnloadScenesExceptPersistent() {
    for (GameObject* root : RootObjects()) {
        if (root->sceneHandle_ != kPersistentScene) {
            MarkDestroyed(*root);
            DestroyObjectNow(root);
        }
    }
    // Forgets every scene record, including those that persistent objects came from; these objects
    // live on without a listed scene.
    scenes_.clear();
}

// Returns true for a queued load as soon as the file is known to exist, so true does not yet mean
// that the scene is there.
bool World::LoadScene(std::string_view name, LoadSceneMode mode) {
    // Under a running callback the load would free the objects the callback and the world
    // are walking: it waits for the end of the frame (or the start of the next one).
    if (inFrame_ || callbackDepth_ > 0) {
        if (!SceneBuilder::SceneFileExists(name)) {
            Log::Error("Scene '" + std::string(name) + "' couldn't be loaded: no file " + SceneBuilder::ScenePath(name));
            return false;
        }
        pendingLoads_.push_back({std::string(name), mode});
        return true;
    }
    std::string text;
    if (!SceneBuilder::ReadSceneFile(name, text)) return false;
    return LoadSceneFromText(name, text, mode, SceneBuilder::ScenePath(name));
}

bool World::LoadSceneFromText(std::string_view name, std::string_view jsonText, LoadSceneMode mode, std::string_view file) {
    WorldScope scope(*this);
    FlushDestroyed();
    SceneBuilder builder(*this);
    // Parsed before anything is unloaded, so text that cannot be parsed leaves the current scene
    // as it was.
    if (!builder.Parse(jsonText, file)) return false;
    if (mode == LoadSceneMode::Single) UnloadScenesExceptPersistent();
    // Must follow the unload, which clears scenes_ and would take the new record with it.
    const int handle = CreateSceneHandle(std::string(name));
    // An additive load leaves the active scene alone, so new root objects keep going to the
    // earlier one.
    if (mode == LoadSceneMode::Single) activeScene_ = handle;
    builder.BuildAll(handle);
    builder.Finish();
    const SceneInfo info{handle, std::string(name)};
    // Listeners count as a running callback: a LoadScene made from one is queued instead of
    // nesting inside this load.
    CallbackScope callback(callbackDepth_);
    sceneLoaded_.Emit(info);
    return true;
}

// The list and the caller share the operation, so it goes on if the caller drops the pointer and
// can still be queried once the list has let it go.
std::shared_ptr<SceneLoadOperation> World::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
    auto op = std::make_shared<SceneLoadOperation>(*this, std::string(name), mode);
    asyncLoads_.push_back(op);
    return op;
}

void World::StepAsyncLoads() {
    if (asyncLoads_.empty()) return;
    // One operation at a time, in order, like a loading queue.
    auto op = asyncLoads_.front();
    op->StepOneFrame();
    if (op->isDone()) asyncLoads_.erase(asyncLoads_.begin());
}
