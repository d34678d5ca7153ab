#include "vehicles/AntiRoll.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/scene/ComponentType.h"

namespace {
constexpr float kQuiet = 5.0f;  // newtons: below this the axle counts as level
}  // namespace

void AntiRoll::Start() { body_.Reset(GetComponent<Rigidbody>()); }

float AntiRoll::Travel(const WheelCollider& wheel, bool& grounded) {
    WheelHit hit;
    grounded = wheel.GetGroundHit(hit);
    if (!grounded || wheel.suspensionDistance <= 0) return 1.0f;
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
    const float force = (travelL - travelR) * antiRoll;
    // A level car needs no push, and a push would wake a parked, sleeping one.
    if (body->IsSleeping() || std::abs(force) < kQuiet) return;
    if (groundedL) body->AddForceAtPosition(left->transform().up() * -force, left->transform().position());
    if (groundedR) body->AddForceAtPosition(right->transform().up() * force, right->transform().position());
}

KORVO_COMPONENT(AntiRoll, Field("WheelL", &AntiRoll::WheelL), Field("WheelR", &AntiRoll::WheelR),
                Field("antiRoll", &AntiRoll::antiRoll))
