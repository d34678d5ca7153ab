// BulletWorld, the step: the simulation, then trigger and collision callbacks from Bullet's
// contact manifolds.

#include "platform/physics/BulletWorld.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "platform/log/Log.h"
#include "platform/physics/BulletWorldInternal.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/TerrainCollider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

using namespace BulletInternal;

namespace {

constexpr float kTouchDistance = 0.01f;  // solid contacts closer than this count as touching

// upcast gives null for an object that isn't a rigid body, such as a ghost object, which then
// counts as not dynamic.
bool IsDynamic(const btCollisionObject* o) { return btRigidBody::upcast(o) && !o->isStaticOrKinematicObject(); }

// Delivers `fn` to every live component of an active object; a handler may destroy things.
template <class F>
void ForEachComponent(GameObject& object, F&& fn) {
    if (!object.activeInHierarchy()) return;
    // A handler may destroy the object or change its component list, so the reference, the index
    // and the size are tested anew on each turn.
    Ref<GameObject> alive(&object);
    for (size_t i = 0; alive && i < object.components().size(); ++i) {
        Component* c = object.components()[i].get();
        if (c->IsBeingDestroyed()) continue;
        try {
            fn(*c);
        } catch (const std::exception& e) {
            // A throwing handler is logged and the loop goes on, so the remaining components still
            // get the event.
            Log::Exception(std::string("A physics callback on \"") + object.name() + "\" threw: " + e.what());
        }
    }
}

// Calls fn on every component of the collider's object and, when the collider belongs to a
// rigidbody on another object, of that object too (while it lives); nothing once `other`
// has gone, since a callback may destroy it.
template <class F>
void ForEachReceiver(Collider& self, Collider& other, F&& fn) {
    Ref<Collider> otherAlive(&other);
    GameObject& object = self.gameObject();
    Rigidbody* rb = self.attachedRigidbody();
    // Null when the rigidbody sits on the collider's own object, which would otherwise get the
    // event twice.
    GameObject* bodyObject = rb && &rb->gameObject() != &object ? &rb->gameObject() : nullptr;
    // Taken before the first round of calls, since those may destroy the body's object.
    Ref<GameObject> bodyAlive(bodyObject);
    auto call = [&](Component& c) {
        if (otherAlive) fn(c);
    };
    ForEachComponent(object, call);
    if (bodyObject && bodyAlive) ForEachComponent(*bodyObject, call);
}

}  // namespace

// ============================================================================
// Step and events
// ============================================================================

void BulletWorld::Step(float dt) {
    // Written this way round so that NaN is rejected along with zero and negative steps.
    if (!(dt > 0)) return;
    ApplyPendingMoves();
    EnsureSynced();
    // The solver changes velocities on impact, so the approach speeds are saved first for the
    // Enter events. Kinematic bodies are skipped because ColliderVelocity reads their current
    // velocity.
    for (auto& b : bodies_)
        if (!b->kinematic) b->preStepVelocity = FromBt(b->body->getLinearVelocity());
    // With zero substeps Bullet advances once by exactly `dt` instead of accumulating time towards
    // a fixed step.
    world_->stepSimulation(dt, 0, dt);
    WriteBack();
    // Copies the contacts out of Bullet before any callback runs; delivery then works from the
    // copies, not the manifolds.
    CollectTouches();
    DeliverEvents();
}

// `preStep` matters only for non-kinematic bodies. A controller reports its own velocity, and a
// collider without a record or body counts as still.
Vector3 BulletWorld::ColliderVelocity(const Collider& c, bool preStep) const {
    const ColliderRecord* rec = c.Record();
    if (!rec) return Vector3(0);
    if (rec->kind == Collider::Kind::Controller) return static_cast<const CharacterController&>(c).velocity();
    if (!rec->body) return Vector3(0);
    if (!rec->body->kinematic && preStep) return rec->body->preStepVelocity;
    return FromBt(rec->body->body->getLinearVelocity());
}

void BulletWorld::CollectTouches() {
    touches_.clear();
    contacts_.clear();
    const int manifolds = dispatcher_->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        // Bullet keeps manifolds for pairs that are merely near each other, so one may hold no
        // points.
        if (points == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        const btManifoldPoint& first = m->getContactPoint(0);
        // The first point's child indices pick the collider on each side, and all points of the
        // manifold are credited to that pair.
        ColliderRecord* r0 = ResolveRecord(o0, first.m_index0);
        ColliderRecord* r1 = ResolveRecord(o1, first.m_index1);
        if (!r0 || !r1 || r0 == r1) continue;
        // Colliders that share one body are parts of the same thing and don't touch each other.
        if (r0->body && r0->body == r1->body) continue;
        // A character capsule never meets its own hitboxes or zones.
        if (r0->kind == Collider::Kind::Controller && UnderController(r1->controller, r0)) continue;
        if (r1->kind == Collider::Kind::Controller && UnderController(r0->controller, r1)) continue;
        const bool trigger = r0->trigger || r1->trigger;
        // Solid contacts need a dynamic body on at least one side; triggers are reported without
        // one.
        if (!trigger && !IsDynamic(o0) && !IsDynamic(o1)) continue;
        // Distance is negative when shapes overlap. A gap of 0.005 thus counts as touching between
        // solids but not for a trigger.
        const float threshold = trigger ? 0.0f : kTouchDistance;
        Collider* c0 = r0->collider;
        Collider* c1 = r1->collider;
        // The lower instance id goes first, so a pair has the same key each step whichever order
        // Bullet lists it in. Otherwise a lasting contact could look like an Exit and an Enter.
        const bool swap = c0->GetInstanceID() > c1->GetInstanceID();
        Touch t{};
        t.trigger = trigger;
        t.begin = static_cast<int>(contacts_.size());
        for (int p = 0; p < points; ++p) {
            const btManifoldPoint& pt = m->getContactPoint(p);
            if (pt.getDistance() > threshold) continue;
            ContactPoint cp;
            cp.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
            const Vector3 n = FromBt(pt.m_normalWorldOnB);  // from object 1 towards object 0
            // The stored normal points towards the collider that ends up first, hence the flip
            // when the two are exchanged.
            cp.normal = swap ? -n : n;
            cp.separation = pt.getDistance();
            contacts_.push_back(cp);
        }
        t.count = static_cast<int>(contacts_.size()) - t.begin;
        // With every point beyond the threshold the pair isn't touching, and ends if it was
        // active.
        if (t.count == 0) continue;
        if (swap) std::swap(c0, c1);
        t.c0 = c0;
        t.c1 = c1;
        t.id0 = c0->GetInstanceID();
        t.id1 = c1->GetInstanceID();
        t.v0 = ColliderVelocity(*c0, true);
        t.v1 = ColliderVelocity(*c1, true);
        touches_.push_back(t);
    }
    // Puts several manifolds of one pair side by side. The order must match keyLess in
    // DeliverEvents, which merges this list with the active pairs.
    std::sort(touches_.begin(), touches_.end(), [](const Touch& a, const Touch& b) {
        if (a.id0 != b.id0) return a.id0 < b.id0;
        if (a.id1 != b.id1) return a.id1 < b.id1;
        return a.trigger < b.trigger;
    });
}

// Merges this step's touches with the last step's pairs, both sorted by the same key. With pairs
// (1,2) and (3,4) active and touches (1,2) and (5,6), it queues Stay for (1,2), Exit for (3,4) and
// Enter for (5,6). The callbacks run only after the merge is done.
void BulletWorld::DeliverEvents() {
    auto keyLess = [](std::int64_t a0, std::int64_t a1, bool at, std::int64_t b0, std::int64_t b1, bool bt) {
        if (a0 != b0) return a0 < b0;
        if (a1 != b1) return a1 < b1;
        return at < bt;
    };
    next_.clear();
    events_.clear();
    size_t i = 0, j = 0;
    while (i < touches_.size() || j < active_.size()) {
        // `k` ends one past the touches with the same key, so a pair with several manifolds gets
        // one event covering them all.
        size_t k = i;
        if (i < touches_.size())
            while (k < touches_.size() && touches_[k].id0 == touches_[i].id0 && touches_[k].id1 == touches_[i].id1 &&
                   touches_[k].trigger == touches_[i].trigger)
                ++k;
        const bool haveTouch = i < touches_.size();
        const bool haveActive = j < active_.size();
        const Touch* t = haveTouch ? &touches_[i] : nullptr;
        const Pair* a = haveActive ? &active_[j] : nullptr;
        if (haveTouch && (!haveActive || keyLess(t->id0, t->id1, t->trigger, a->id0, a->id1, a->trigger))) {
            // Pairs are appended in key order, which leaves the list sorted for the next step's
            // merge.
            next_.push_back({t->id0, t->id1, t->trigger, Ref<Collider>(t->c0), Ref<Collider>(t->c1)});
            events_.push_back({EventKind::Enter, true, next_.size() - 1, i, k});
            i = k;
        } else if (haveActive && (!haveTouch || keyLess(a->id0, a->id1, a->trigger, t->id0, t->id1, t->trigger))) {
            // An Exit refers to the old list, as the pair isn't carried into the new one, and has
            // an empty touch range.
            events_.push_back({EventKind::Exit, false, j, 0, 0});
            ++j;
        } else {
            next_.push_back(*a);
            events_.push_back({EventKind::Stay, true, next_.size() - 1, i, k});
            i = k;
            ++j;
        }
    }
    for (const Event& e : events_) {
        const Pair& p = e.fromNew ? next_[e.pair] : active_[e.pair];
        const Ref<Collider> first = p.c0, second = p.c1;
        // A pair with a destroyed side gets no event, not even Exit.
        if (!first || !second) continue;
        if (p.trigger) {
            DeliverTrigger(e.kind, *first, *second);
            // Tested again because the first delivery may have destroyed either collider.
            if (first && second) DeliverTrigger(e.kind, *second, *first);
        } else {
            const Touch* begin = touches_.data() + e.touchBegin;
            const Touch* end = touches_.data() + e.touchEnd;
            DeliverCollision(e.kind, *first, *second, begin, end, true, e.kind == EventKind::Enter);
            if (first && second) DeliverCollision(e.kind, *second, *first, begin, end, false, e.kind == EventKind::Enter);
        }
    }
    // Done last, since the Exit events above still index the old list.
    std::swap(active_, next_);
}

void BulletWorld::DeliverTrigger(EventKind kind, Collider& self, Collider& other) {
    ForEachReceiver(self, other, [&](Component& c) {
        switch (kind) {
            case EventKind::Enter: c.OnTriggerEnter(other); break;
            case EventKind::Stay: c.OnTriggerStay(other); break;
            case EventKind::Exit: c.OnTriggerExit(other); break;
        }
    });
}

void BulletWorld::DeliverCollision(EventKind kind, Collider& self, Collider& other, const Touch* begin,
                                   const Touch* end, bool selfIsFirst, bool preStep) {
    // One object is refilled for every delivery, so a handler must copy whatever it wants to keep
    // after it returns.
    Collision& col = collision_;
    col.collider = &other;
    col.thisCollider = &self;
    col.rigidbody = other.attachedRigidbody();
    col.contacts.clear();
    if (kind != EventKind::Exit) {
        for (const Touch* t = begin; t != end; ++t)
            for (int c = t->begin; c < t->begin + t->count; ++c) {
                ContactPoint cp = contacts_[static_cast<size_t>(c)];
                // Flipped for the second collider, so each receiver sees normals pointing towards
                // itself.
                if (!selfIsFirst) cp.normal = -cp.normal;
                col.contacts.push_back(cp);
            }
    }
    // The other's velocity minus the receiver's own. If a ball falls at -5 onto a still floor, the
    // floor's Enter reports -5 and the ball's +5. Stay and Exit use the velocities at the time of
    // delivery.
    if (preStep && begin != end) col.relativeVelocity = selfIsFirst ? begin->v1 - begin->v0 : begin->v0 - begin->v1;
    else col.relativeVelocity = ColliderVelocity(other, false) - ColliderVelocity(self, false);

    ForEachReceiver(self, other, [&](Component& c) {
        switch (kind) {
            case EventKind::Enter: c.OnCollisionEnter(col); break;
            case EventKind::Stay: c.OnCollisionStay(col); break;
            case EventKind::Exit: c.OnCollisionExit(col); break;
        }
    });
}
