#pragma once
// Flies its object (a camera) around a level for viewing: "Horizontal"/"Vertical" (WASD,
// arrows, a stick or the on-screen joystick) move along the view, E/Space rise, Q/Control
// sink, Shift goes faster; "Mouse X"/"Mouse Y" turn the view while the right mouse button is
// held (the pointer is locked meanwhile), and "Touch X"/"Touch Y" (the on-screen touch pad)
// turn it always.

#include "platform/scene/Component.h"

class FreeFlyCamera : public Component {
public:
    // Out of line: the type's vtable and type information live in its .cpp, so every program
    // that uses the type also links its data-file registration.
    ~FreeFlyCamera() override;

    float MoveSpeed = 25.0f;      // metres per second
    float FastMultiplier = 4.0f;  // while Shift is held
    float LookSpeed = 3.0f;       // degrees per unit of the look axes
    float MinPitch = -89.0f;
    float MaxPitch = 89.0f;

    float pitch() const { return pitch_; }
    float yaw() const { return yaw_; }
    // Sets the view angles in degrees (pitch down positive, yaw clockwise from +Z).
    void SetAngles(float pitch, float yaw);

protected:
    void Start() override;
    void Update() override;
    void OnDisable() override;

private:
    float pitch_ = 0.0f;
    float yaw_ = 0.0f;
    bool looking_ = false;
};
