/*
 * Turns axis input into a camera pose once per Update: it moves first, along the directions left
 * by the previous frame, and then works out the new angles. rotationX and rotationY accumulate
 * across frames and the local rotation is rebuilt from them, so a rotation set from elsewhere is
 * overwritten on the next Update. The angle limits are applied by FPSController::ClampAngle.
 */
#include "control/FPSFlyCamera.h"

#include <cmath>

#include "control/FPSController.h"
#include "platform/input/Input.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void FPSFlyCamera::Update() {
    const float dt = world().deltaTime();
    const float forward = Input::GetAxis("Vertical");
    const float right = Input::GetAxis("Horizontal");
    transform().Translate(transform().forward() * forward * Speed * speedmult * dt);
    transform().Translate(transform().right() * right * Speed * speedmult * dt);
    const float dx = Input::GetAxis("Mouse X");
    const float dy = Input::GetAxis("Mouse Y");
    // A NaN or infinite reading must not enter the sum, because it would stay in the angle for
    // good.
    if (std::isfinite(dx)) rotationX += dx * sensitivityX;
    if (std::isfinite(dy)) rotationY += dy * sensitivityY;
    // Set after the moves, so pressing or releasing Shift changes the speed from the next frame.
    speedmult = Input::GetKey(KeyCode::LeftShift) ? 2.0f : 1.0f;
    // Whole turns off: the same heading, no snap.
    if (rotationX >= 360.0f || rotationX <= -360.0f) rotationX = std::fmod(rotationX, 360.0f);
    rotationX = FPSController::ClampAngle(rotationX, minimumX, maximumX);
    rotationY = FPSController::ClampAngle(rotationY, minimumY, maximumY);
    // The turn stands left of the pitch, so the pitch is about the already turned side axis and
    // the view gains no roll.
    transform().SetLocalRotation(Math::AngleAxis(rotationX, Math::Up) * Math::AngleAxis(rotationY, Vector3(-1, 0, 0)));
}

KORVO_COMPONENT(FPSFlyCamera, Field("Speed", &FPSFlyCamera::Speed), Field("sensitivityX", &FPSFlyCamera::sensitivityX),
                Field("sensitivityY", &FPSFlyCamera::sensitivityY), Field("minimumX", &FPSFlyCamera::minimumX),
                Field("maximumX", &FPSFlyCamera::maximumX), Field("minimumY", &FPSFlyCamera::minimumY),
                Field("maximumY", &FPSFlyCamera::maximumY))
