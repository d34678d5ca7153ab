#pragma once
// A wheel on a rigid body: a ray-cast suspension with a tyre friction model, simulated by the
// physics world in every physics step just before the body moves (after the FixedUpdate pass).
//
// Geometry: the suspension's top is the collider's centre (`center` in its object's space);
// the wheel hangs along the object's down direction, at most `suspensionDistance` below the
// top when fully extended. The wheel touches the ground when a ray from the top finds a solid
// collider of another body within suspensionDistance + radius (triggers and the body's own
// colliders are skipped).
//
// Forces, per touching wheel, on the body of the nearest enabled Rigidbody at or above it:
// - suspension: spring × compression + damper × compression speed, along the object's up,
//   never pulling; compression is measured from full extension.
// - tyre: the road force that holds the contact point's sideways speed to zero and carries
//   the drive (motorTorque ÷ radius) and the brake (brakeTorque ÷ radius, never reversing the
//   wheel), limited together by the grip (stiffness × suspension load). Each wheel takes its
//   share of the body's mass when it cancels slip, so any number of wheels keeps the body
//   stable.
// The wheel's spin follows the ground while it touches; in the air motor and brake torques
// spin it up and down. A kinematic body (a client following the server's pose) gets no
// forces but its wheels still find the ground, spin with its movement and report slip.
//
// Slip, as the contact reports it: `sidewaysSlip` is the contact point's sideways speed over
// the ground in m/s; `forwardSlip` is how far the drive or brake asked for more than the grip
// gave (0 while the tyre holds, above 0 when spinning, below 0 when locked up).

#include <vector>

#include "platform/physics/RaycastHit.h"

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

class Collider;
class PhysicsWorld;
class Rigidbody;

struct WheelHit {
    Vector3 point{0};          // where the tyre meets the ground (world)
    Vector3 normal{0};         // the ground's normal there
    Vector3 forwardDir{0};     // rolling direction over the ground (steering included)
    Vector3 sidewaysDir{0};    // the ground's axis across the tyre (to the wheel's right)
    float force = 0;           // the suspension's push, newtons
    float forwardSlip = 0;
    float sidewaysSlip = 0;    // m/s
    Collider* collider = nullptr;  // the ground, valid for the rest of the frame
};

class WheelCollider : public Component {
public:
    // ---- Shape and suspension (data) ----
    Vector3 center{0};
    float radius = 0.4f;
    float suspensionDistance = 0.3f;  // metres of travel
    float spring = 35000.0f;          // N per metre of compression
    float damper = 4500.0f;           // N per m/s of compression speed
    float mass = 20.0f;               // kg, for the spin in the air
    float forwardStiffness = 1.0f;    // grip along the rolling direction (× load)
    float sidewaysStiffness = 1.0f;   // grip across it (× load)
    float wheelDampingRate = 0.25f;   // spin lost per second in the air, share of the spin
    int layerMask = -1;               // what the wheel stands on

    // ---- Inputs (set every frame by the car) ----
    float motorTorque = 0;  // N·m, positive drives forward
    float brakeTorque = 0;  // N·m, 0 or more
    float steerAngle = 0;   // degrees about the object's up, positive turns right

    ~WheelCollider() override;

    // Revolutions per minute, positive rolling forward.
    float rpm() const { return angularVelocity_ * 60.0f / (2.0f * Math::Pi); }
    bool isGrounded() const { return grounded_; }
    // The contact of the last physics step; false (and `hit` unchanged) in the air.
    bool GetGroundHit(WheelHit& hit) const;
    // The suspension's top in world space.
    Vector3 WorldCenter() const;
    // Rolling direction of the wheel in world space (steering included).
    Vector3 WheelForward() const;
    // The body this wheel pushes: the nearest enabled Rigidbody at or above it.
    Rigidbody* attachedRigidbody() const;

    // Called by the physics world before each simulation step, with the body found above and
    // how many wheels push it.
    void Simulate(PhysicsWorld& physics, Rigidbody* body, float dt, int wheelsOnBody);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    PhysicsWorld* physics_ = nullptr;
    bool grounded_ = false;
    WheelHit hit_;
    Ref<Collider> ground_;       // hit_.collider while it lives: a parked wheel keeps its contact
    float angularVelocity_ = 0;  // rad/s
    Vector3 lastCenter_{0};
    bool hasLastCenter_ = false;
    std::vector<RaycastHit> hits_;  // the ground ray's hits, capacity reused
};
