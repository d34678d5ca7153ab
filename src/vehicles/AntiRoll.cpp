/*
 * Measures how far each wheel of an axle is extended and applies opposite forces at the two
 * wheels. The more compressed side is pushed up and the more extended side down, which works
 * against the lean. A wheel off the ground counts as fully extended and gets no force itself.
 */
#include "vehicles/AntiRoll.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/scene/ComponentType.h"

namespace {
// Below this difference of travel (share of the suspension) the axle counts as level.
constexpr float kLevel = 0.01f;
}  // namespace

void AntiRoll::Start() { body_.Reset(GetComponent<Rigidbody>()); }

float AntiRoll::Travel(const WheelCollider& wheel, bool& grounded) {
    WheelHit hit;
    grounded = wheel.GetGroundHit(hit);
    if (!grounded || wheel.suspensionDistance <= 0) return 1.0f;
    // With the contact 0.45 below the wheel's centre, a radius of 0.35 and a suspensionDistance of
    // 0.2, travel is 0.1 / 0.2 = 0.5.
    const Vector3 local = wheel.transform().InverseTransformPoint(hit.point) - wheel.center;
    return std::clamp((-local.y - wheel.radius) / wheel.suspensionDistance, 0.0f, 1.0f);
}

void AntiRoll::FixedUpdate() {
    Rigidbody* body = body_.Get();
    WheelCollider* left = WheelL.Get();
    WheelCollider* right = WheelR.Get();
    if (!body || body->isKinematic || !left || !right) return;
    bool groundedL = false, groundedR = false;
    const float travelL = Travel(*left, groundedL);
    const float travelR = Travel(*right, groundedR);
    if (body->IsSleeping() || std::abs(travelL - travelR) < kLevel) return;
    // Travel 0.3 left and 0.7 right at 5000 gives -2000: the left side gets 2000 upward, the right
    // 2000 downward.
    const float force = (travelL - travelR) * antiRoll;
    if (groundedL) body->AddHoldingForceAtPosition(left->transform().up() * -force, left->transform().position());
    if (groundedR) body->AddHoldingForceAtPosition(right->transform().up() * force, right->transform().position());
}

KORVO_COMPONENT(AntiRoll, Field("WheelL", &AntiRoll::WheelL), Field("WheelR", &AntiRoll::WheelR),
                Field("antiRoll", &AntiRoll::antiRoll))
