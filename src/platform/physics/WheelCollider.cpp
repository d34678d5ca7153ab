#include "platform/physics/WheelCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

namespace {
constexpr float kRollingResistance = 0.015f;  // share of the load that slows a free wheel
constexpr float kSlipRelaxation = 0.5f;       // share of the sideways slip removed per step
}  // namespace

WheelCollider::~WheelCollider() {
    if (physics_) physics_->RemoveWheel(*this);
}

void WheelCollider::OnEnable() {
    physics_ = &PhysicsWorld::Of(world());
    physics_->AddWheel(*this);
}

void WheelCollider::OnDisable() {
    if (physics_) physics_->RemoveWheel(*this);
    physics_ = nullptr;
    grounded_ = false;
    hasLastCenter_ = false;
}

Rigidbody* WheelCollider::attachedRigidbody() const {
    for (const Transform* t = &transform(); t; t = t->parent())
        if (Rigidbody* body = t->gameObject().GetComponent<Rigidbody>(); body && body->enabled() && body->Record())
            return body;
    return nullptr;
}

Vector3 WheelCollider::WorldCenter() const { return transform().TransformPoint(center); }

Vector3 WheelCollider::WheelForward() const {
    return Math::AngleAxis(steerAngle, transform().up()) * transform().forward();
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
    if (!grounded_) return false;
    hit = hit_;
    return true;
}

void WheelCollider::Simulate(PhysicsWorld& physics, Rigidbody* body, float dt, int wheelsOnBody) {
    if (!(dt > 0)) return;
    if (!std::isfinite(motorTorque)) motorTorque = 0;
    if (!std::isfinite(brakeTorque) || brakeTorque < 0) brakeTorque = 0;
    if (!std::isfinite(steerAngle)) steerAngle = 0;
    const float r = std::max(radius, 0.01f);
    const float travel = std::max(suspensionDistance, 0.0f);
    const Vector3 top = WorldCenter();
    const Vector3 up = transform().up();
    const Vector3 down = -up;

    // How the suspension's top moves: the body's velocity at that point, or for a body that
    // code moves, the distance travelled since the last step.
    const bool pushable = body && !body->isKinematic;
    // A parked body asleep on the ground it stood on: nothing has moved since the last step,
    // so the contact is the last step's and the ray is skipped. Ground that is gone, switched
    // off, or itself a body on the move wakes the parked one, and the wheel looks again.
    if (pushable && grounded_ && body->IsSleeping() && motorTorque == 0) {
        Collider* ground = ground_.Get();
        const Rigidbody* under = ground ? ground->attachedRigidbody() : nullptr;
        if (ground && ground->isActiveAndEnabled() && (!under || under->IsSleeping())) {
            hit_.collider = ground;
            angularVelocity_ = 0;
            return;
        }
        body->WakeUp();
    }
    Vector3 pointVelocity(0);
    if (pushable) {
        pointVelocity = body->velocity() + Math::Cross(body->angularVelocity(), top - body->worldCenterOfMass());
    } else if (hasLastCenter_) {
        pointVelocity = (top - lastCenter_) / dt;
    }
    lastCenter_ = top;
    hasLastCenter_ = true;

    // The ground: the nearest solid hit that is not part of this wheel's body.
    grounded_ = false;
    const int count =
        physics.RaycastAll(top, down, travel + r, layerMask, QueryTriggerInteraction::Ignore, hits_);
    const RaycastHit* ground = nullptr;
    for (int i = 0; i < count; ++i) {
        const RaycastHit& h = hits_[static_cast<size_t>(i)];
        if (!h.collider || (body && h.collider->attachedRigidbody() == body)) continue;
        ground = &h;
        break;
    }

    const float inertia = std::max(0.5f * std::max(mass, 0.1f) * r * r, 1e-3f);
    if (!ground) {
        // In the air: the torques spin the wheel, the brake never reverses it.
        angularVelocity_ += motorTorque / inertia * dt;
        const float brakeStep = brakeTorque / inertia * dt;
        angularVelocity_ = std::abs(angularVelocity_) <= brakeStep ? 0.0f
                                                                    : angularVelocity_ - std::copysign(brakeStep, angularVelocity_);
        angularVelocity_ *= std::max(0.0f, 1.0f - wheelDampingRate * dt);
        hit_ = WheelHit{};
        ground_.Reset();
        return;
    }

    grounded_ = true;
    const Vector3 normal = ground->normal;
    const float compression = std::clamp(travel + r - ground->distance, 0.0f, travel);
    const float compressionSpeed = -Math::Dot(pointVelocity, up);
    // The damper never adds more than the fully compressed spring: a fast hit on a bump or a
    // slope is a firm push, not a launch.
    const float springForce = spring * compression;
    const float damping = std::clamp(damper * compressionSpeed, -springForce, spring * travel);
    const float load = std::max(0.0f, springForce + damping);

    Vector3 forward = Math::ProjectOnPlane(WheelForward(), normal);
    forward = Math::Normalized(forward);
    if (forward == Vector3(0)) forward = Math::Normalized(Math::ProjectOnPlane(transform().forward(), normal));
    const Vector3 sideways = Math::Normalized(Math::Cross(normal, forward));

    const float forwardSpeed = Math::Dot(pointVelocity, forward);
    const float sidewaysSpeed = Math::Dot(pointVelocity, sideways);
    const float share = pushable ? body->mass / static_cast<float>(std::max(wheelsOnBody, 1)) : 0.0f;

    // The road's force on the tyre: drive, brake and rolling resistance along the wheel, the
    // slip's cancellation across it, both within the grip.
    const float stopForce = share * std::abs(forwardSpeed) / dt;  // what halts this wheel's share
    const float drive = motorTorque / r;
    const float resist = std::min(brakeTorque / r + kRollingResistance * load, stopForce);
    float longitudinal = drive - std::copysign(resist, forwardSpeed);
    float lateral = -sidewaysSpeed * share / dt * kSlipRelaxation;
    const float gripForward = std::max(forwardStiffness, 0.0f) * load;
    const float gripSideways = std::max(sidewaysStiffness, 0.0f) * load;
    // No grip on an axis (no load, or a stiffness of 0): the road gives no force along it.
    const float demand = gripForward > 0 ? std::abs(longitudinal) / gripForward : 0.0f;
    const float lateralDemand = gripSideways > 0 ? std::abs(lateral) / gripSideways : 0.0f;
    float forwardSlip = 0;
    if (gripForward <= 0 && drive != 0) forwardSlip = std::copysign(1.0f, drive);
    if (gripForward <= 0) longitudinal = 0;
    if (gripSideways <= 0) lateral = 0;
    // The friction ellipse: scale both parts back onto it when the tyre asks too much.
    const float combined = std::sqrt(demand * demand + lateralDemand * lateralDemand);
    if (combined > 1.0f) {
        longitudinal /= combined;
        lateral /= combined;
        if (demand > 1.0f) forwardSlip = std::copysign(demand - 1.0f, drive != 0 ? drive : -forwardSpeed);
    }

    // The spin follows the ground; a tyre that spins or locks turns faster or slower.
    angularVelocity_ = forwardSpeed / r;
    if (forwardSlip > 0) angularVelocity_ += forwardSlip * r * 10.0f;
    if (forwardSlip < 0 && brakeTorque > 0) angularVelocity_ = 0;

    hit_.point = ground->point;
    hit_.normal = normal;
    hit_.forwardDir = forward;
    hit_.sidewaysDir = sideways;
    hit_.force = load;
    hit_.forwardSlip = forwardSlip;
    hit_.sidewaysSlip = sidewaysSpeed;
    hit_.collider = ground->collider;
    ground_.Reset(ground->collider);

    if (!pushable) return;
    // The wheel's forces leave a body at rest asleep (a parked car costs the simulation
    // nothing); only the engine wakes it, and so do hits from other bodies.
    if (motorTorque != 0) body->WakeUp();
    body->AddHoldingForceAtPosition(up * load, ground->point);
    // The tyre pushes at the hub: it keeps the roll the road would add out of the body.
    const Vector3 hub = ground->point + normal * r;
    body->AddHoldingForceAtPosition(forward * longitudinal + sideways * lateral, hub);
}

KORVO_COMPONENT(WheelCollider, Field("center", &WheelCollider::center), Field("radius", &WheelCollider::radius),
                Field("suspensionDistance", &WheelCollider::suspensionDistance),
                Field("spring", &WheelCollider::spring), Field("damper", &WheelCollider::damper),
                Field("mass", &WheelCollider::mass), Field("forwardStiffness", &WheelCollider::forwardStiffness),
                Field("sidewaysStiffness", &WheelCollider::sidewaysStiffness),
                Field("wheelDampingRate", &WheelCollider::wheelDampingRate),
                Field("layerMask", &WheelCollider::layerMask))
