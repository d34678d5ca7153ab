/*
 * Forwards physics queries and settings to the PhysicsWorld of the current World, keeping no state
 * of its own. The overloads of one query end in the same PhysicsWorld method and differ in
 * argument order and in where results go. Single hits go to the caller's variable, while lists go
 * either to the caller's vector or to a buffer obtained from the BulletWorld.
 */
#include "platform/physics/Physics.h"

#include "platform/physics/BulletWorld.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/scene/World.h"

namespace {
// Looked up again on each call, so a query follows a change of the current World.
PhysicsWorld& Current() { return PhysicsWorld::Of(World::Current()); }
}  // namespace

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers, RaycastHit& hit) {
    return Current().Raycast(origin, direction, maxDistance, layerMask, triggers, hit);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
    return Current().Raycast(origin, direction, maxDistance, layerMask, triggers, hit);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
    // The world query needs somewhere to write its hit; this one is dropped and only the yes or no
    // goes back.
    RaycastHit hit;
    return Current().Raycast(origin, direction, maxDistance, layerMask, triggers, hit);
}

// The caller gets a reference to the buffer, not a copy. To keep hits independently of it, pass a
// vector to the overload below.
const std::vector<RaycastHit>& Physics::RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                                   int layerMask, QueryTriggerInteraction triggers) {
    PhysicsWorld& physics = Current();
    std::vector<RaycastHit>& hits = physics.bullet().RayBuffer();
    physics.RaycastAll(origin, direction, maxDistance, layerMask, triggers, hits);
    return hits;
}

int Physics::RaycastAll(const Vector3& origin, const Vector3& direction, std::vector<RaycastHit>& hits, float maxDistance,
                        int layerMask, QueryTriggerInteraction triggers) {
    return Current().RaycastAll(origin, direction, maxDistance, layerMask, triggers, hits);
}

const std::vector<Collider*>& Physics::OverlapSphere(const Vector3& center, float radius, int layerMask,
                                                     QueryTriggerInteraction triggers) {
    PhysicsWorld& physics = Current();
    std::vector<Collider*>& out = physics.bullet().OverlapBuffer();
    physics.OverlapSphere(center, radius, layerMask, triggers, out);
    return out;
}

// The caller owns the vector but not what it points to: the entries are raw pointers and do not
// keep a collider alive.
int Physics::OverlapSphere(const Vector3& center, float radius, std::vector<Collider*>& colliders, int layerMask,
                           QueryTriggerInteraction triggers) {
    return Current().OverlapSphere(center, radius, layerMask, triggers, colliders);
}

bool Physics::SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance, int layerMask, QueryTriggerInteraction triggers) {
    return Current().SphereCast(origin, radius, direction, maxDistance, layerMask, triggers, hit);
}

bool Physics::CapsuleCast(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                          RaycastHit& hit, float maxDistance, int layerMask, QueryTriggerInteraction triggers) {
    return Current().CapsuleCast(point1, point2, radius, direction, maxDistance, layerMask, triggers, hit);
}

// Gravity is read from and written to the current World's PhysicsWorld, so which World is current
// decides what changes.
Vector3 Physics::gravity() { return Current().gravity(); }
void Physics::SetGravity(const Vector3& g) { Current().SetGravity(g); }
void Physics::SyncTransforms() { Current().SyncTransforms(); }
