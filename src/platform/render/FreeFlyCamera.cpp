/*
 * Steers a transform from input axes and keys. Start adopts the pitch and yaw the object was
 * placed with, then Update adds each frame's look input and moves along the resulting view.
 * SetAngles rebuilds the rotation from the two stored angles, so no roll can build up.
 */
#include "platform/render/FreeFlyCamera.h"

#include "platform/input/Input.h"
#include "platform/scene/World.h"

void FreeFlyCamera::SetAngles(float pitch, float yaw) {
    pitch_ = Math::Clamp(pitch, MinPitch, MaxPitch);
    yaw_ = Math::Repeat(yaw, 360.0f);
    transform().SetRotation(Math::Euler(pitch_, yaw_, 0));
}

void FreeFlyCamera::Start() {
    const Vector3 angles = transform().eulerAngles();
    // Euler angles come back in [0, 360): a pitch of 350 is 10 degrees up.
    SetAngles(angles.x > 180.0f ? angles.x - 360.0f : angles.x, angles.y);
}

void FreeFlyCamera::Update() {
    const float dt = Time::deltaTime();
    // The pointer lock is requested only when the button's state changes, not every frame.
    if (Input::GetMouseButton(1) != looking_) {
        looking_ = Input::GetMouseButton(1);
        Input::SetPointerLocked(looking_);
    }
    Vector2 look(Input::GetAxis("Touch X"), Input::GetAxis("Touch Y"));
    if (looking_) look += Vector2(Input::GetAxis("Mouse X"), Input::GetAxis("Mouse Y"));
    // The look axes read positive rightwards and upwards; pitch is positive downwards.
    if (look != Vector2(0)) SetAngles(pitch_ - look.y * LookSpeed, yaw_ + look.x * LookSpeed);

    Vector3 move = transform().forward() * Input::GetAxis("Vertical") + transform().right() * Input::GetAxis("Horizontal");
    float rise = 0.0f;
    if (Input::GetKey(KeyCode::E) || Input::GetKey(KeyCode::Space)) rise += 1.0f;
    if (Input::GetKey(KeyCode::Q) || Input::GetKey(KeyCode::LeftControl)) rise -= 1.0f;
    // Rising follows the world's up, whatever the pitch.
    move += Math::Up * rise;
    // Forward plus right would have length 1.41; the clamp stops diagonals being faster yet keeps
    // partial stick input slow.
    move = Math::ClampMagnitude(move, 1.0f);
    float speed = MoveSpeed;
    if (Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift)) speed *= FastMultiplier;
    transform().Translate(move * speed * dt);
}

void FreeFlyCamera::OnDisable() {
    // Without this, disabling the component mid-look would leave the pointer locked.
    if (looking_) Input::SetPointerLocked(false);
    looking_ = false;
}

FreeFlyCamera::~FreeFlyCamera() = default;

KORVO_COMPONENT(FreeFlyCamera, Field("MoveSpeed", &FreeFlyCamera::MoveSpeed),
                Field("FastMultiplier", &FreeFlyCamera::FastMultiplier), Field("LookSpeed", &FreeFlyCamera::LookSpeed),
                Field("MinPitch", &FreeFlyCamera::MinPitch), Field("MaxPitch", &FreeFlyCamera::MaxPitch))
