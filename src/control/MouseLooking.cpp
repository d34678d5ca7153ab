/*
 * Turns mouse movement into a smoothed local rotation. Start records the rest orientation. Each
 * Update then adds the mouse axes and the noise to the target angles, moves the shown angles part
 * of the way toward them, and rebuilds the whole rotation from the recorded one, so rounding
 * errors do not pile up in the transform.
 */
#include "control/MouseLooking.h"

#include <cmath>

#include "control/FPSController.h"
#include "platform/input/Input.h"
#include "platform/math/Random.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void MouseLooking::Start() {
    if (Rigidbody* body = GetComponent<Rigidbody>()) body->freezeRotation = true;
    originalRotation = transform().localRotation();
}

void MouseLooking::Update() {
    sensitivityY = sensitivityX;
    // The decay is counted in frames, not seconds: a stun of 10 becomes 9.5, then 9.025.
    stunY -= stunY / 20.0f;
    const float now = static_cast<float>(world().time());
    if (Noise) {
        const float rx = static_cast<float>(Random::Range(-10, 10));
        const float ry = static_cast<float>(Random::Range(-10, 10));
        noisedeltaX += (noiseX * std::cos(now) * rx / 5.0f - noisedeltaX) / 100.0f;
        noisedeltaY += (noiseY * std::sin(now) * ry / 5.0f - noisedeltaY) / 100.0f;
    } else {
        noisedeltaX = 0.0f;
    }
    const float dx = Input::GetAxis("Mouse X");
    const float dy = Input::GetAxis("Mouse Y");
    // A non-finite axis value is skipped, because once added to the running sum it would stay
    // there in every later frame.
    if (std::isfinite(dx)) rotationXtemp += dx * sensitivityX + noisedeltaX * breathHolderVal;
    if (std::isfinite(dy)) rotationYtemp += dy * sensitivityY + noisedeltaY * breathHolderVal;
    // A divisor below 1 would overshoot the target and 0 would divide by zero. With 3, a gap of 9
    // degrees shrinks to 6, then to 4.
    const float delay = delayMouse >= 1.0f ? delayMouse : 1.0f;
    rotationX += (rotationXtemp - rotationX) / delay;
    rotationY += (rotationYtemp - rotationY) / delay;
    if (rotationX >= 360.0f || rotationX <= -360.0f) {
        // Whole turns off both: the same heading, no snap and no drift.
        const float turns = std::trunc(rotationX / 360.0f) * 360.0f;
        // For example, 365 becomes 5 and a target of 371 becomes 11, so the gap of 6 still to be
        // covered is unchanged.
        rotationX -= turns;
        rotationXtemp -= turns;
    }
    rotationY = FPSController::ClampAngle(rotationY, minimumY, maximumY);
    // The target is clamped too; otherwise pushing against a limit would build up hidden travel to
    // undo before the view turns back.
    rotationYtemp = FPSController::ClampAngle(rotationYtemp, minimumY, maximumY);
    // The stun is added after the clamp, so it can carry the view past the pitch limits for a
    // while.
    transform().SetLocalRotation(originalRotation * Math::AngleAxis(rotationX, Math::Up) *
                                 Math::AngleAxis(rotationY + stunY, Vector3(-1, 0, 0)));
    breathHolderVal += (breathHolderValtarget - breathHolderVal) / 10.0f;
}

KORVO_COMPONENT(MouseLooking, Field("sensitivityX", &MouseLooking::sensitivityX),
                Field("sensitivityY", &MouseLooking::sensitivityY), Field("minimumX", &MouseLooking::minimumX),
                Field("maximumX", &MouseLooking::maximumX), Field("minimumY", &MouseLooking::minimumY),
                Field("maximumY", &MouseLooking::maximumY), Field("delayMouse", &MouseLooking::delayMouse),
                Field("noiseX", &MouseLooking::noiseX), Field("noiseY", &MouseLooking::noiseY),
                Field("Noise", &MouseLooking::Noise), Message("Holdbreath", &MouseLooking::Holdbreath),
                Message("Stun", &MouseLooking::Stun))
