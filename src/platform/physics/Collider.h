#pragma once
// Base of every collider component. A collider takes part in physics while it is enabled on
// an object active in the hierarchy; it follows its object's transform (position, rotation,
// scale) and goes away with its component or object.
//
// A collider belongs to the nearest enabled Rigidbody on its object or an ancestor; a solid
// box, sphere or capsule becomes part of that body's shape. Every other collider is static:
// moving its object by code is allowed (the physics world picks the new pose up before its
// next step or query); a solid box, sphere or capsule that is moved so, or sits below a
// character controller (a hitbox), is a kinematic object in the simulation that still pairs
// as a static solid does. Triggers (`isTrigger`) report overlaps through OnTriggerEnter/Stay/Exit
// and never block anything.
//
// The data fields below are read when the collider enters the physics world (scene and
// template files set them before that). At run time change them through the setters, which
// update the physics world at once.

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

class Rigidbody;
class PhysicsWorld;
struct ColliderRecord;

class Collider : public Component {
public:
    enum class Kind { Box, Sphere, Capsule, Mesh, Terrain, Controller };

    bool isTrigger = false;
    Vector3 center{0};  // shape centre in the object's local space

    ~Collider() override;

    virtual Kind kind() const = 0;
    void SetIsTrigger(bool trigger);
    void SetCenter(const Vector3& localCenter);

    // The body this collider moves with, if any.
    Rigidbody* attachedRigidbody() const;
    // Enabled on an active object, hence present in the physics world.
    bool InPhysicsWorld() const { return record_ != nullptr; }

    // Internal to platform/physics.
    ColliderRecord* Record() const { return record_; }
    void SetRecord(ColliderRecord* record, PhysicsWorld* physics) {
        record_ = record;
        physics_ = physics;
    }

protected:
    void OnEnable() override;
    void OnDisable() override;
    // Subclasses call this after a field that shapes the collider changed.
    void ShapeChanged();
    PhysicsWorld* physics() const { return physics_; }

private:
    ColliderRecord* record_ = nullptr;
    PhysicsWorld* physics_ = nullptr;
};
