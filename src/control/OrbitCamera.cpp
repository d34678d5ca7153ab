/*
 * Keeps a camera at a fixed distance from its target. Aim only changes the stored yaw x and pitch
 * y; LateUpdate limits the pitch and places the camera, after the frame's Update calls have moved
 * the target.
 */
#include "control/OrbitCamera.h"

#include <cmath>

#include "control/FPSController.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void OrbitCamera::Start() {
    const Vector3 angles = transform().eulerAngles();
    x = angles.y;
    // Makes the starting pitch signed, like the limits: 350 becomes -10.
    y = angles.x > 180.0f ? angles.x - 360.0f : angles.x;
}

void OrbitCamera::Aim(float dx, float dy) {
    // One bad component drops the whole input, since a NaN would stay in the angles.
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    x = FPSController::ClampAngle(x + dx * xSpeed * distance * 0.02f, -360.0f, 360.0f);
    y -= dy * ySpeed * 0.02f;
}

void OrbitCamera::LateUpdate() {
    GameObject* target = Target.Get();
    if (!target) return;
    y = FPSController::ClampAngle(y, yMinLimit, yMaxLimit);
    const Quaternion rotation = Math::Euler(y, x, 0);
    // At distance 5 with no rotation, the camera sits at the target's position plus (0, 0, -5).
    transform().SetPositionAndRotation(target->transform().position() + rotation * Vector3(0, 0, -distance), rotation);
}

KORVO_COMPONENT(OrbitCamera, Field("Target", &OrbitCamera::Target), Field("distance", &OrbitCamera::distance),
                Field("xSpeed", &OrbitCamera::xSpeed), Field("ySpeed", &OrbitCamera::ySpeed),
                Field("yMinLimit", &OrbitCamera::yMinLimit), Field("yMaxLimit", &OrbitCamera::yMaxLimit),
                Field("distanceMin", &OrbitCamera::distanceMin), Field("distanceMax", &OrbitCamera::distanceMax))
