/*
 * Guards and routes physics calls for one world: arguments are checked and normalized here, and
 * the work itself is done by the BulletWorld that each instance owns. Callers reach an instance
 * through Of or Find, which share a one-entry cache that the destructor clears. Queries turn the
 * trigger option into a flag and hand on a unit direction with a bounded distance. A physics step
 * runs the registered wheels before the simulation.
 */
#include "platform/physics/PhysicsWorld.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>

#include <glm/gtx/quaternion.hpp>

#include "platform/physics/BulletWorld.h"
#include "platform/physics/WheelCollider.h"
#include "platform/scene/World.h"

namespace {
// The last world asked for, so that queries in a loop skip the system lookup.
const World* cachedWorld = nullptr;
// Set and cleared together with cachedWorld. Only Of fills the pair, so Of can dereference it
// without a null test.
PhysicsWorld* cachedPhysics = nullptr;

// A usable ray: finite origin, a direction that normalizes, a distance that is not negative.
bool PrepareRay(const Vector3& origin, const Vector3& direction, float maxDistance, Vector3& unit, float& distance) {
    // NaN compares false with everything, so it needs its own test. Positive infinity passes here
    // and is cut below.
    if (!Math::IsFinite(origin) || std::isnan(maxDistance) || maxDistance < 0) return false;
    unit = Math::Normalized(direction);
    // A zero vector from Normalized means the direction was unusable.
    if (unit == Vector3(0)) return false;
    distance = std::min(maxDistance, PhysicsWorld::kMaxRayDistance);
    return true;
}

bool Finite(const Vector3& v) { return Math::IsFinite(v); }
}  // namespace

PhysicsWorld::PhysicsWorld() : bullet_(std::make_unique<BulletWorld>()) {}

PhysicsWorld::~PhysicsWorld() {
    // A later World could be allocated at the same address, and Of would then return this
    // destroyed instance.
    if (cachedPhysics == this) {
        cachedPhysics = nullptr;
        cachedWorld = nullptr;
    }
}

PhysicsWorld& PhysicsWorld::Of(World& world) {
    if (&world == cachedWorld) return *cachedPhysics;
    PhysicsWorld* physics = world.GetSystem<PhysicsWorld>();
    if (!physics) physics = world.AddSystem(std::make_unique<PhysicsWorld>());
    cachedWorld = &world;
    cachedPhysics = physics;
    return *physics;
}

// Never creates the system, so the result can be null, and a miss is not cached.
PhysicsWorld* PhysicsWorld::Find(const World& world) {
    if (&world == cachedWorld) return cachedPhysics;
    return world.GetSystem<PhysicsWorld>();
}

Vector3 PhysicsWorld::gravity() const { return bullet_->gravity(); }
void PhysicsWorld::SetGravity(const Vector3& g) { bullet_->SetGravity(g); }

btDiscreteDynamicsWorld& PhysicsWorld::bulletWorld() { return bullet_->world(); }

bool PhysicsWorld::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                           QueryTriggerInteraction triggers, RaycastHit& hit) {
    Vector3 unit;
    float distance;
    // A zero distance is refused too. On refusal `hit` stays as the caller passed it.
    if (!PrepareRay(origin, direction, maxDistance, unit, distance) || distance <= 0) return false;
    return bullet_->Raycast(origin, unit, distance, layerMask, triggers == QueryTriggerInteraction::Collide, hit);
}

int PhysicsWorld::RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                             QueryTriggerInteraction triggers, std::vector<RaycastHit>& hits) {
    Vector3 unit;
    float distance;
    if (!PrepareRay(origin, direction, maxDistance, unit, distance) || distance <= 0) {
        // Clearing on refusal keeps hits of an earlier query out of a reused list.
        hits.clear();
        return 0;
    }
    return bullet_->RaycastAll(origin, unit, distance, layerMask, triggers == QueryTriggerInteraction::Collide, hits);
}

int PhysicsWorld::OverlapSphere(const Vector3& center, float radius, int layerMask, QueryTriggerInteraction triggers,
                                std::vector<Collider*>& colliders) {
    // A radius of 0 is accepted here, while the sweeps below need a positive one.
    if (!Finite(center) || !std::isfinite(radius) || radius < 0) {
        colliders.clear();
        return 0;
    }
    return bullet_->OverlapSphere(center, radius, layerMask, triggers == QueryTriggerInteraction::Collide, colliders);
}

bool PhysicsWorld::SphereCast(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                              int layerMask, QueryTriggerInteraction triggers, RaycastHit& hit) {
    Vector3 unit;
    float distance;
    if (!PrepareRay(origin, direction, maxDistance, unit, distance) || distance <= 0) return false;
    if (!std::isfinite(radius) || radius <= 0) return false;
    const btSphereShape sphere(radius);
    return bullet_->ConvexCast(sphere, btQuaternion::getIdentity(), origin, unit, distance, layerMask,
                               triggers == QueryTriggerInteraction::Collide, hit);
}

bool PhysicsWorld::CapsuleCast(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                               float maxDistance, int layerMask, QueryTriggerInteraction triggers, RaycastHit& hit) {
    Vector3 unit;
    float distance;
    // PrepareRay checks only point1, so point2 is tested separately.
    if (!Finite(point2) || !PrepareRay(point1, direction, maxDistance, unit, distance) || distance <= 0) return false;
    if (!std::isfinite(radius) || radius <= 0) return false;
    const Vector3 axis = point2 - point1;
    const float length = Math::Magnitude(axis);
    // The capsule's own axis is Y; turn it onto point1 -> point2.
    const Quaternion turn = length > 1e-6f ? glm::rotation(Math::Up, axis / length) : Math::Identity();
    // Bullet's capsule height is the distance between the end sphere centres. Points (0,0,0) and
    // (0,2,0) with radius 0.5 give height 2, 3 overall, centred at (0,1,0). Coinciding points give
    // height 0 and no turn, which sweeps a sphere.
    const btCapsuleShape capsule(radius, length);
    const Vector3 middle = (point1 + point2) * 0.5f;
    return bullet_->ConvexCast(capsule, btQuaternion(turn.x, turn.y, turn.z, turn.w), middle, unit, distance, layerMask,
                               triggers == QueryTriggerInteraction::Collide, hit);
}

void PhysicsWorld::SyncTransforms() { bullet_->SyncAll(); }

void PhysicsWorld::PhysicsStep(World& world, float fixedDeltaTime) {
    WorldScope scope(world);
    SimulateWheels(fixedDeltaTime);
    bullet_->Step(fixedDeltaTime);
}

void PhysicsWorld::AddWheel(WheelCollider& wheel) {
    // A wheel listed twice would be simulated twice and would inflate the wheel count of its body.
    if (std::find(wheels_.begin(), wheels_.end(), &wheel) == wheels_.end()) wheels_.push_back(&wheel);
}

void PhysicsWorld::RemoveWheel(WheelCollider& wheel) {
    wheels_.erase(std::remove(wheels_.begin(), wheels_.end(), &wheel), wheels_.end());
}

void PhysicsWorld::SimulateWheels(float dt) {
    if (wheels_.empty()) return;
    // Each wheel takes its share of its body's mass: count the wheels per body first. A wheel
    // may destroy nothing while it runs, so the list is stable here.
    wheelBodies_.clear();
    // Looks up each body once, so the counting loop below compares plain pointers.
    for (WheelCollider* wheel : wheels_) wheelBodies_.push_back({wheel, wheel->attachedRigidbody()});
    for (const WheelBody& entry : wheelBodies_) {
        int onBody = 0;
        for (const WheelBody& other : wheelBodies_)
            if (other.body == entry.body) ++onBody;
        // Four wheels on one car each get 4. Wheels without a body all share a null pointer and
        // would be counted as one group, so they get 1 instead.
        entry.wheel->Simulate(*this, entry.body, dt, entry.body ? onBody : 1);
    }
}
