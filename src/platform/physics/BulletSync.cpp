// BulletWorld, transform sync: the tracked transforms, the controller each record sits below,
// and re-placing what moved before a step or query; dynamic bodies writing their poses back.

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

// ============================================================================
// Tracked transforms
// ============================================================================

TrackedTransform& BulletWorld::Track(Transform& t) {
    // Tracking a transform twice returns the node it already has, so callers need not check first.
    if (TrackedTransform* node = NodeOf(t)) return *node;
    // The transform is given a raw pointer to the node, so nodes are held by unique_ptr: their
    // addresses stay put when tracked_ grows or is reordered.
    auto node = std::make_unique<TrackedTransform>();
    node->transform = &t;
    node->slot = tracked_.size();
    t.Track(tracker_, node.get());
    tracked_.push_back(std::move(node));
    return *tracked_.back();
}

// Removes in constant time by moving the last node into the gap: with slots 0 to 3, removing 1
// puts node 3 there and sets its slot to 1. The node is destroyed, so the reference is dead
// afterwards.
void BulletWorld::Untrack(TrackedTransform& node) {
    node.transform->Untrack();
    const size_t slot = node.slot;
    if (slot + 1 != tracked_.size()) {
        std::swap(tracked_[slot], tracked_.back());
        tracked_[slot]->slot = slot;
    }
    tracked_.pop_back();
}

// Finds the nearest controller on the transform or its ancestors. Passing a record as except keeps
// a controller from counting as above itself.
const ColliderRecord* BulletWorld::ControllerAbove(const Transform& t, const ColliderRecord* except) const {
    for (const Transform* p = &t; p; p = p->parent())
        if (const TrackedTransform* node = NodeOf(*p))
            for (const ColliderRecord* c : node->colliders)
                if (c != except && c->kind == Collider::Kind::Controller) return c;
    return nullptr;
}

void BulletWorld::StampControllers(TrackedTransform& node) {
    for (ColliderRecord* c : node.colliders) c->controller = ControllerAbove(*node.transform, c);
    // Nothing is excepted here, so a controller on the body's own transform counts as above it.
    if (node.body) node.body->controller = ControllerAbove(*node.transform, nullptr);
}

// Stamps are stored, not looked up per query, so they go stale below root when a controller there
// comes or goes until this runs.
void BulletWorld::StampControllersBelow(Transform& root) {
    root.ForEachTracked([this](Transform& t) {
        if (TrackedTransform* node = NodeOf(t)) StampControllers(*node);
    });
}

// Detach must come first: it relies on the old compoundChild and body, which Attach overwrites
// from the collider's present state.
void BulletWorld::RebuildCollider(Collider& collider) {
    ColliderRecord* rec = collider.Record();
    if (!rec) return;
    Detach(*rec);
    Attach(*rec);
}

// Takes the nearest body upwards. One that is excepted or being destroyed is passed over, and the
// search goes on to those further up.
BodyRecord* BulletWorld::FindBody(const Collider& collider, const BodyRecord* except) const {
    for (const Transform* t = &collider.transform(); t; t = t->parent()) {
        for (auto& c : t->gameObject().components()) {
            auto* rb = dynamic_cast<Rigidbody*>(c.get());
            if (rb && rb->Record() && rb->Record() != except && !rb->IsBeingDestroyed()) return rb->Record();
        }
    }
    return nullptr;
}

// A convex, non-trigger collider under a body becomes part of its compound. Any other collider
// gets its own object, and under a body it is also listed as a follower. A controller never joins
// a body.
void BulletWorld::Attach(ColliderRecord& rec) {
    Collider& c = *rec.collider;
    rec.kind = c.kind();
    rec.trigger = c.isTrigger && rec.kind != Collider::Kind::Controller;
    BodyRecord* body = rec.kind == Collider::Kind::Controller ? nullptr : FindBody(c, nullptr);
    rec.body = body;
    if (body && IsConvex(rec.kind) && !rec.trigger) {
        rec.compoundChild = true;
        rec.scale = PoseOf(c.transform()).scale;
        if (BuildShape(rec, rec.scale)) body->children.push_back(&rec);
        RebuildBody(*body);
        return;
    }
    rec.compoundChild = false;
    if (body) {
        body->followers.push_back(&rec);
        if (!body->kinematic && !rec.trigger && (rec.kind == Collider::Kind::Mesh || rec.kind == Collider::Kind::Terrain))
            Log::ErrorOnce("physics-static-on-dynamic",
                           "A mesh or terrain collider on \"" + c.gameObject().name() +
                               "\" sits on a dynamic Rigidbody; it follows the body but is no part of its shape");
    }
    CreateStandalone(rec);
}

void BulletWorld::Detach(ColliderRecord& rec) {
    if (rec.compoundChild) {
        // Kept in a local because rec.body is cleared before the body is rebuilt.
        BodyRecord* body = rec.body;
        std::erase(body->children, &rec);
        rec.compoundChild = false;
        rec.body = nullptr;
        RebuildBody(*body);  // the compound no longer refers to the shape freed below
        rec.shape.reset();
        rec.childIndex = -1;
        return;
    }
    DestroyStandalone(rec);
    if (rec.body) std::erase(rec.body->followers, &rec);
    rec.body = nullptr;
}

// ============================================================================
// Transforms
// ============================================================================

void BulletWorld::QueueBodySync(BodyRecord& b) {
    // The flag keeps a body from being listed twice, so one with five moved children is synced
    // once.
    if (b.syncQueued) return;
    b.syncQueued = true;
    bodiesToSync_.push_back(&b);
}

// Works in two passes: colliders with their own object are placed at once, while bodies are only
// queued and then synced after the whole list is read.
void BulletWorld::SyncChanged() {
    // Re-placing moves no transform, so the list cannot grow while it is walked; moves made
    // by callbacks later queue on the tracker again.
    tracker_.Take(changed_);
    for (Transform* t : changed_) {
        const std::uint8_t changes = t->TakeChanges();
        TrackedTransform* node = NodeOf(*t);
        if (!node) continue;
        // A new parent can put the node below another controller, so the stamps must be renewed.
        if (changes & Transform::kParentChanged) StampControllers(*node);
        for (ColliderRecord* c : node->colliders) {
            if (c->compoundChild) QueueBodySync(*c->body);
            else SyncStandalone(*c);
        }
        if (node->body) QueueBodySync(*node->body);
    }
    changed_.clear();
    for (BodyRecord* b : bodiesToSync_) {
        b->syncQueued = false;
        SyncBody(*b);
    }
    bodiesToSync_.clear();
}

// Re-places everything, moved or not. The change list is still drained, since parent changes call
// for new stamps that re-placing alone does not give.
void BulletWorld::SyncAll() {
    tracker_.Take(changed_);
    for (Transform* t : changed_)
        if (t->TakeChanges() & Transform::kParentChanged)
            if (TrackedTransform* node = NodeOf(*t)) StampControllers(*node);
    changed_.clear();
    for (size_t i = 0; i < bodies_.size(); ++i) SyncBody(*bodies_[i]);
    for (size_t i = 0; i < colliders_.size(); ++i) SyncStandalone(*colliders_[i]);
}

void BulletWorld::ApplyPendingMoves() {
    for (auto& b : bodies_) {
        if (!b->hasMovePosition && !b->hasMoveRotation) continue;
        Transform& t = b->rb->transform();
        // Position and rotation are requested separately, so a part that was not asked for keeps
        // its present value.
        if (b->hasMovePosition) t.SetPosition(b->movePosition);
        if (b->hasMoveRotation) t.SetRotation(b->moveRotation);
        b->hasMovePosition = b->hasMoveRotation = false;
    }
}

void BulletWorld::WriteBack() {
    // What sits below a body moved with it: its transforms queue for the next sync.
    for (size_t i = 0; i < bodies_.size(); ++i) {
        BodyRecord& b = *bodies_[i];
        // Kinematic bodies are led by their transforms, and a sleeping body has not moved, so
        // neither is written.
        if (b.kinematic || !b.inWorld || !b.body->isActive()) continue;
        const btTransform& tr = b.body->getWorldTransform();
        const Quaternion q = FromBt(tr.getRotation());
        // Bullet's origin is the centre of mass. With it at (0, 5, 0), no rotation and an offset
        // of (0, 1, 0), the transform goes to (0, 4, 0).
        const Vector3 p = FromBt(tr.getOrigin()) - q * b.comOffset;
        Transform& t = b.rb->transform();
        if (p == b.writtenPosition && q == b.writtenRotation) continue;
        t.SetPositionAndRotation(p, q);
        // Read back instead of storing p and q, since the pose a transform reports can differ by
        // rounding after passing through its parent.
        const Pose written = PoseOf(t);
        b.writtenPosition = written.position;
        b.writtenRotation = written.rotation;
    }
}
