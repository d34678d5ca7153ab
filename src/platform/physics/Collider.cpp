/*
 * Ties a collider's place in the Bullet world to its life as a component: enabling adds it,
 * disabling or destroying it takes it out. A non-null record marks it as present. The setters
 * store the new value first and then ask for a rebuild, which does nothing while there is no
 * record.
 */
#include "platform/physics/Collider.h"

#include "platform/physics/BulletWorld.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

Collider::~Collider() {
    if (record_ && physics_) physics_->bullet().RemoveCollider(*this);
}

void Collider::OnEnable() {
    PhysicsWorld& physics = PhysicsWorld::Of(world());
    physics.bullet().AddCollider(*this, physics);
}

void Collider::OnDisable() {
    if (record_ && physics_) physics_->bullet().RemoveCollider(*this);
}

void Collider::ShapeChanged() {
    if (record_ && physics_) physics_->bullet().RebuildCollider(*this);
}

void Collider::SetIsTrigger(bool trigger) {
    if (isTrigger == trigger) return;
    isTrigger = trigger;
    ShapeChanged();
}

void Collider::SetCenter(const Vector3& localCenter) {
    if (center == localCenter) return;
    center = localCenter;
    ShapeChanged();
}

// With a record, its body is the answer even when null; otherwise the first Rigidbody from this
// object upwards.
Rigidbody* Collider::attachedRigidbody() const {
    if (record_) {
        if (const BodyRecord* body = record_->body) return body->rb;
        return nullptr;
    }
    for (const Transform* t = &transform(); t; t = t->parent())
        if (auto* rb = t->gameObject().GetComponent<Rigidbody>()) return rb;
    return nullptr;
}

KORVO_COMPONENT(Collider, Field("isTrigger", &Collider::isTrigger), Field("center", &Collider::center))
