#pragma once
// The physics of one World, on Bullet: a WorldSystem created on first use (the first collider
// or rigid body that is enabled, or the first query) that owns the simulation.
//
// Each physics step (after the FixedUpdate pass): colliders and bodies moved by code are
// synced from their transforms, the simulation advances by the fixed step, dynamic bodies
// write their poses back to their transforms, then trigger and collision callbacks run:
// OnTriggerEnter/Stay/Exit and OnCollisionEnter/Stay/Exit on every component (enabled or
// not) of both objects, and of a body's object when the collider sits on a child. Events
// need at least one side to move: a Rigidbody (kinematic counts) or a CharacterController;
// collision events need a dynamic body. A pair ends (Exit) in the first step after the two
// separate or either leaves the world; a destroyed collider's partner gets no Exit.
//
// Queries see every collider at its transform's current pose: a query after transforms
// changed first re-places the colliders and bodies of the transforms that changed (and of
// their descendants), nothing else. Rays and sweeps ignore colliders they start inside.
// Results are valid for the rest of the frame.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/math/Math.h"
#include "platform/physics/QueryTriggerInteraction.h"
#include "platform/physics/RaycastHit.h"
#include "platform/scene/WorldSystem.h"

class BulletWorld;
class Collider;
class World;
class WheelCollider;
class Rigidbody;
class btDiscreteDynamicsWorld;

class PhysicsWorld : public WorldSystem {
public:
    static constexpr float kMaxRayDistance = 100000.0f;  // longer (or infinite) rays are cut here

    PhysicsWorld();
    ~PhysicsWorld() override;

    // The world's physics, created on first use.
    static PhysicsWorld& Of(World& world);
    static PhysicsWorld* Find(const World& world);

    Vector3 gravity() const;
    void SetGravity(const Vector3& g);  // default (0, -9.81, 0)

    // The nearest hit along the ray within maxDistance, on the layers of layerMask.
    bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                 QueryTriggerInteraction triggers, RaycastHit& hit);
    // Every collider the ray passes through (one hit each: where it enters), nearest first,
    // into `hits` (cleared first; its capacity is reused). Returns the count.
    int RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                   QueryTriggerInteraction triggers, std::vector<RaycastHit>& hits);
    // Colliders touching or inside the sphere, each once, into `colliders` (cleared first).
    int OverlapSphere(const Vector3& center, float radius, int layerMask, QueryTriggerInteraction triggers,
                      std::vector<Collider*>& colliders);
    // A sphere or an upright-or-not capsule (between the centres of its end spheres) swept
    // along `direction`; the hit is the first contact of the moving shape.
    bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, float maxDistance, int layerMask,
                    QueryTriggerInteraction triggers, RaycastHit& hit);
    bool CapsuleCast(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                     float maxDistance, int layerMask, QueryTriggerInteraction triggers, RaycastHit& hit);

    // Copies every transform to the simulation now (queries and steps do it when needed).
    void SyncTransforms();

    // Every physics step first runs the wheels (WheelCollider), then the simulation.
    void PhysicsStep(World& world, float fixedDeltaTime) override;

    // Wheels in this world, from their OnEnable / OnDisable.
    void AddWheel(WheelCollider& wheel);
    void RemoveWheel(WheelCollider& wheel);

    // Internal to platform/physics, and for benchmarks that compare with the bare library.
    BulletWorld& bullet() { return *bullet_; }
    btDiscreteDynamicsWorld& bulletWorld();

private:
    void SimulateWheels(float dt);

    std::unique_ptr<BulletWorld> bullet_;
    std::vector<WheelCollider*> wheels_;
    struct WheelBody {
        WheelCollider* wheel;
        Rigidbody* body;
    };
    std::vector<WheelBody> wheelBodies_;  // the step's working list
};
