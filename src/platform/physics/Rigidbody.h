#pragma once
// A body moved by the physics simulation (dynamic) or by code (kinematic). Its shape is made
// of the solid box, sphere and capsule colliders on its object and on descendants that have
// no body of their own; its centre of mass is their volume-weighted centre. After every
// physics step a dynamic body writes its pose back to its object's transform; setting the
// transform of a dynamic body teleports it. A kinematic body follows its transform and
// pushes dynamic bodies as it moves.
//
// The data fields are read when the body enters the physics world; at run time use the
// setters. Velocities are in world space (angular in radians per second).

#include "platform/math/Math.h"
#include "platform/physics/ForceMode.h"
#include "platform/scene/Component.h"

class PhysicsWorld;
struct BodyRecord;

class Rigidbody : public Component {
public:
    float mass = 1.0f;          // kg, at least 0.0001
    float drag = 0.0f;          // linear damping per second
    float angularDrag = 0.05f;  // angular damping per second
    bool useGravity = true;
    bool isKinematic = false;
    bool freezeRotation = false;  // the simulation never turns the body
    // Set through SetCenterOfMass: the centre of mass in the object's space (scaled by it)
    // instead of the colliders' volume-weighted centre.
    bool customCenterOfMass = false;
    Vector3 centerOfMass{0};

    ~Rigidbody() override;

    void SetMass(float kg);
    void SetDrag(float perSecond);
    void SetAngularDrag(float perSecond);
    void SetUseGravity(bool gravity);
    void SetIsKinematic(bool kinematic);
    void SetFreezeRotation(bool freeze);
    // Moves the centre of mass (the point forces turn the body about) to `local`, in the
    // object's space; the body keeps its pose.
    void SetCenterOfMass(const Vector3& local);

    Vector3 velocity() const;
    void SetVelocity(const Vector3& v);
    Vector3 angularVelocity() const;
    void SetAngularVelocity(const Vector3& w);
    Vector3 worldCenterOfMass() const;
    bool IsSleeping() const;
    void WakeUp();

    // Forces are ignored on kinematic bodies and on bodies outside the physics world.
    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode = ForceMode::Force);
    // A force that holds the body up or level (a suspension, an anti-roll bar): it acts while
    // the body is awake and never wakes a sleeping one, so a body at rest on its wheels sleeps.
    void AddHoldingForceAtPosition(const Vector3& force, const Vector3& position);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    // A push away from `position`: applied at the point of the body's colliders closest to it,
    // along the direction from `position` lowered by `upwardsModifier` metres (which lifts the
    // body), with `explosionForce` falling off linearly to 0 at `explosionRadius`. Nothing
    // when the body is farther than the radius; a radius of 0 means full force at any range.
    void AddExplosionForce(float explosionForce, const Vector3& position, float explosionRadius,
                           float upwardsModifier = 0.0f, ForceMode mode = ForceMode::Force);

    // Moves the body there at the next physics step: kinematic bodies sweep there (pushing
    // what is in the way), dynamic bodies teleport.
    void MovePosition(const Vector3& position);
    void MoveRotation(const Quaternion& rotation);

    // Internal to platform/physics.
    BodyRecord* Record() const { return record_; }
    void SetRecord(BodyRecord* record, PhysicsWorld* physics) {
        record_ = record;
        physics_ = physics;
    }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Changed();
    BodyRecord* record_ = nullptr;
    PhysicsWorld* physics_ = nullptr;
};
