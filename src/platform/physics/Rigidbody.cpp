/*
 * Connects a component's settings, velocities and forces to the Bullet body behind its record. The
 * record exists while the body is registered: OnEnable asks for it, and OnDisable or the
 * destructor gives it up. Setters store their field first and then notify the simulation, while
 * pushes go through Pushable, which turns away kinematic and absent bodies. Requested moves are
 * only noted in the record for the next step.
 */
#include "platform/physics/Rigidbody.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <cmath>

#include "platform/physics/BulletWorld.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {
btVector3 ToBt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
Vector3 FromBt(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }

// A dynamic body in the world that forces can act on.
btRigidBody* Pushable(BodyRecord* record) {
    // One null result covers each reason for refusal, so callers test a single pointer. The
    // kinematic flag is the record's, not the component's field.
    if (!record || !record->inWorld || record->kinematic) return nullptr;
    return record->body.get();
}
}  // namespace

Rigidbody::~Rigidbody() {
    // Covers a component destroyed while still registered, so the physics world does not keep an
    // entry for it.
    if (record_ && physics_) physics_->bullet().RemoveBody(*this);
}

void Rigidbody::OnEnable() {
    PhysicsWorld& physics = PhysicsWorld::Of(world());
    physics.bullet().AddBody(*this, physics);
}

void Rigidbody::OnDisable() {
    if (record_ && physics_) physics_->bullet().RemoveBody(*this);
}

// Without a record there is nothing to update: the stored fields are read when the body is
// registered.
void Rigidbody::Changed() {
    if (record_ && physics_) physics_->bullet().BodyChanged(*this);
}

void Rigidbody::SetMass(float kg) {
    mass = kg;
    Changed();
}
void Rigidbody::SetDrag(float perSecond) {
    drag = perSecond;
    Changed();
}
void Rigidbody::SetAngularDrag(float perSecond) {
    angularDrag = perSecond;
    Changed();
}
void Rigidbody::SetUseGravity(bool gravity) {
    useGravity = gravity;
    Changed();
}
void Rigidbody::SetIsKinematic(bool kinematic) {
    isKinematic = kinematic;
    Changed();
}
void Rigidbody::SetFreezeRotation(bool freeze) {
    freezeRotation = freeze;
    Changed();
}

void Rigidbody::SetCenterOfMass(const Vector3& local) {
    if (!Math::IsFinite(local)) return;
    customCenterOfMass = true;
    centerOfMass = local;
    // Bullet keeps a body's origin at its centre of mass, so moving that point means placing the
    // child shapes anew, not just updating a property.
    if (record_ && physics_) physics_->bullet().RebuildBodyShape(*this);
}

Vector3 Rigidbody::velocity() const { return record_ ? FromBt(record_->body->getLinearVelocity()) : Vector3(0); }

void Rigidbody::SetVelocity(const Vector3& v) {
    if (btRigidBody* body = Pushable(record_); body && Math::IsFinite(v)) {
        body->setLinearVelocity(ToBt(v));
        // Setting a velocity does not wake a sleeping body, which would otherwise stay where it
        // is.
        body->activate(true);
    }
}

Vector3 Rigidbody::angularVelocity() const { return record_ ? FromBt(record_->body->getAngularVelocity()) : Vector3(0); }

void Rigidbody::SetAngularVelocity(const Vector3& w) {
    if (btRigidBody* body = Pushable(record_); body && Math::IsFinite(w)) {
        body->setAngularVelocity(ToBt(w));
        body->activate(true);
    }
}

Vector3 Rigidbody::worldCenterOfMass() const {
    const Vector3 offset = record_ ? record_->comOffset : Vector3(0);
    // Uses the transform's pose, not Bullet's. The offset is turned but not scaled: (0,0,1) on an
    // object at (10,0,0) turned 90 degrees about Y gives (11,0,0). Without a record this is the
    // object's position.
    return transform().position() + transform().rotation() * offset;
}

// A body without a record counts as not sleeping.
bool Rigidbody::IsSleeping() const { return record_ && !record_->body->isActive(); }

void Rigidbody::WakeUp() {
    if (record_) record_->body->activate(true);
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    btRigidBody* body = Pushable(record_);
    if (!body || !Math::IsFinite(force)) return;
    const btVector3 f = ToBt(force);
    switch (mode) {
        case ForceMode::Force: body->applyCentralForce(f); break;
        // Dividing by the inverse mass multiplies by the mass: 2 m/s² on 5 kg is 2 / 0.2 = 10 N.
        // Forces add up until the step integrates them, whereas the two modes below change the
        // velocity at once.
        case ForceMode::Acceleration: body->applyCentralForce(f / body->getInvMass()); break;
        case ForceMode::Impulse: body->applyCentralImpulse(f); break;
        case ForceMode::VelocityChange: body->setLinearVelocity(body->getLinearVelocity() + f); break;
    }
    body->activate(true);
}

void Rigidbody::AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode) {
    btRigidBody* body = Pushable(record_);
    if (!body || !Math::IsFinite(force) || !Math::IsFinite(position)) return;
    const btVector3 f = ToBt(force);
    // Bullet expects the lever arm from the centre of mass, in world axes, not a world position.
    const btVector3 rel = ToBt(position) - body->getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force: body->applyForce(f, rel); break;
        case ForceMode::Acceleration: body->applyForce(f / body->getInvMass(), rel); break;
        case ForceMode::Impulse: body->applyImpulse(f, rel); break;
        // Goes through an impulse so that the offset also causes spin: 3 m/s on 4 kg becomes 3 /
        // 0.25 = 12 N·s.
        case ForceMode::VelocityChange: body->applyImpulse(f / body->getInvMass(), rel); break;
    }
    body->activate(true);
}

void Rigidbody::AddHoldingForceAtPosition(const Vector3& force, const Vector3& position) {
    btRigidBody* body = Pushable(record_);
    // There is no activate call here, since it would also restart the sleep timer on each use.
    if (!body || !body->isActive() || !Math::IsFinite(force) || !Math::IsFinite(position)) return;
    body->applyForce(ToBt(force), ToBt(position) - body->getCenterOfMassPosition());
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    btRigidBody* body = Pushable(record_);
    if (!body || !Math::IsFinite(torque)) return;
    const btVector3 t = ToBt(torque);
    // Acceleration and velocity change ignore the inertia: scale by it along each local axis.
    auto throughInertia = [&](const btVector3& v) {
        const btMatrix3x3 world = body->getInvInertiaTensorWorld();
        // Bullet stores the inverse tensor, so it is inverted back; a singular one cannot be, and
        // the vector then passes unchanged. With an inverse inertia of 0.5 about an axis, 3 rad/s²
        // becomes a torque of 6.
        const btMatrix3x3 inertia = world.determinant() != 0 ? world.inverse() : btMatrix3x3::getIdentity();
        return inertia * v;
    };
    switch (mode) {
        case ForceMode::Force: body->applyTorque(t); break;
        case ForceMode::Acceleration: body->applyTorque(throughInertia(t)); break;
        case ForceMode::Impulse: body->applyTorqueImpulse(t); break;
        case ForceMode::VelocityChange: body->setAngularVelocity(body->getAngularVelocity() + t); break;
    }
    body->activate(true);
}

void Rigidbody::AddExplosionForce(float explosionForce, const Vector3& position, float explosionRadius,
                                  float upwardsModifier, ForceMode mode) {
    btRigidBody* body = Pushable(record_);
    if (!body || !std::isfinite(explosionForce) || !Math::IsFinite(position) || !std::isfinite(explosionRadius) ||
        !std::isfinite(upwardsModifier))
        return;
    // The point of the body nearest to the explosion (its centre of mass when the explosion
    // is inside it or it has no shape).
    const btVector3 centre = body->getCenterOfMassPosition();
    btVector3 nearest = centre;
    float distance = (centre - ToBt(position)).length();
    if (!record_->children.empty()) {
        btSphereShape point(0.0f);
        // With no radius and no margin, distances are measured from the exact explosion point.
        point.setMargin(0.0f);
        btTransform at;
        at.setIdentity();
        at.setOrigin(ToBt(position));
        float best = BT_LARGE_FLOAT;
        bool inside = false;
        for (ColliderRecord* child : record_->children) {
            const int index = child->childIndex;
            // A collider without a valid slot in the compound has no shape to measure.
            if (index < 0 || index >= record_->compound->getNumChildShapes()) continue;
            // The cast relies on the compound holding only convex shapes such as boxes, spheres
            // and capsules.
            const auto* shape = static_cast<const btConvexShape*>(record_->compound->getChildShape(index));
            btVoronoiSimplexSolver simplex;
            btGjkEpaPenetrationDepthSolver epa;
            btGjkPairDetector gjk(&point, shape, &simplex, &epa);
            btGjkPairDetector::ClosestPointInput input;
            input.m_transformA = at;
            // Child transforms are relative to the body, so the body's pose comes first to reach
            // world space.
            input.m_transformB = body->getWorldTransform() * record_->compound->getChildTransform(index);
            btPointCollector result;
            gjk.getClosestPoints(input, result, nullptr);
            if (!result.m_hasResult) continue;
            if (result.m_distance <= 0) {
                inside = true;
                break;
            }
            if (result.m_distance < best) {
                best = result.m_distance;
                // The collector reports the point on the second shape, so this lies on the
                // collider.
                nearest = result.m_pointInWorld;
            }
        }
        if (inside) {
            nearest = centre;
            distance = 0;
        } else if (best < BT_LARGE_FLOAT) {
            distance = best;
        }
    }
    if (explosionRadius > 0 && distance > explosionRadius) return;
    // At 2.5 m with radius 10 the factor is 0.75, so a force of 400 becomes 300. The distance is
    // from the true position, not the lowered source.
    const float falloff = explosionRadius > 0 ? 1.0f - distance / explosionRadius : 1.0f;
    const Vector3 source = position - Math::Up * upwardsModifier;
    Vector3 dir = Math::Normalized(FromBt(nearest) - source);
    // The direction vanishes when the source coincides with the nearest point; the centre of mass
    // is tried next, then straight up.
    if (dir == Vector3(0)) dir = Math::Normalized(FromBt(centre) - source);
    if (dir == Vector3(0)) dir = Math::Up;
    AddForceAtPosition(dir * (explosionForce * falloff), FromBt(nearest), mode);
}

void Rigidbody::MovePosition(const Vector3& position) {
    if (!record_ || !Math::IsFinite(position)) return;
    // A second call before the step replaces the first. Without a record the request is dropped.
    record_->movePosition = position;
    record_->hasMovePosition = true;
}

void Rigidbody::MoveRotation(const Quaternion& rotation) {
    if (!record_ || !Math::IsFinite(rotation)) return;
    record_->moveRotation = glm::normalize(rotation);
    record_->hasMoveRotation = true;
}

KORVO_COMPONENT(Rigidbody, Field("mass", &Rigidbody::mass), Field("drag", &Rigidbody::drag),
                Field("angularDrag", &Rigidbody::angularDrag), Field("useGravity", &Rigidbody::useGravity),
                Field("isKinematic", &Rigidbody::isKinematic), Field("freezeRotation", &Rigidbody::freezeRotation))
