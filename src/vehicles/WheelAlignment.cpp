/*
 * Turns the collider's physics state into the pose of the drawn wheel. Start looks for a collider
 * once if none was set, and Update does nothing without one. Each placing takes the position from
 * the ground contact or the suspension, then steering and roll, then may leave a skid mark.
 */
#include "vehicles/WheelAlignment.h"

#include <cmath>

#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void WheelAlignment::Start() {
    if (!CorrespondingCollider)
        if (Transform* parent = transform().parent()) CorrespondingCollider.Reset(parent->gameObject().GetComponent<WheelCollider>());
}

void WheelAlignment::Update() {
    WheelCollider* wheel = CorrespondingCollider.Get();
    if (!wheel) return;
    // A parked car asleep moves nothing: its wheels stay where they were last put, unless
    // somebody at the wheel steers.
    if (const Rigidbody* body = wheel->attachedRigidbody();
        placed_ && body && body->IsSleeping() && wheel->steerAngle == placedSteer_)
        return;
    placed_ = true;
    placedSteer_ = wheel->steerAngle;
    const Transform& frame = wheel->transform();
    const Vector3 centre = wheel->WorldCenter();
    const Vector3 up = frame.up();
    // The ground under the wheel, skipping the car itself (the wheel's own contact does that).
    WheelHit contact;
    const bool grounded = wheel->GetGroundHit(contact);
    // The contact lies on the ground, so the centre is one radius above it along the collider's
    // own up.
    if (grounded) transform().SetPosition(contact.point + up * wheel->radius);
    else transform().SetPosition(centre - up * wheel->suspensionDistance);
    // Roll is the inner turn, so the axle swings with the steering and rolling does not tilt it.
    transform().SetRotation(frame.rotation() * Math::AngleAxis(wheel->steerAngle, Math::Up) *
                            Math::AngleAxis(RotationValue, Math::Right));
    // rpm times 6 is degrees per second: 100 rpm over 0.02 s adds 12, so 355 becomes 367 and wraps
    // to 7, drawn at the next placing.
    RotationValue = Math::Repeat(RotationValue + wheel->rpm() * 6.0f * world().deltaTime(), 360.0f);
    if (grounded && std::abs(contact.sidewaysSlip) > kSkidSlip && !SlipPrefab.empty())
        world().Instantiate(SlipPrefab, contact.point);
}

KORVO_COMPONENT(WheelAlignment, Field("CorrespondingCollider", &WheelAlignment::CorrespondingCollider),
                Field("SlipPrefab", &WheelAlignment::SlipPrefab), Field("RotationValue", &WheelAlignment::RotationValue))
