#pragma once
// An anti-roll bar across one axle: every physics step it pushes the body down on the side
// whose suspension is more compressed and up on the other, in proportion to the difference.

#include "platform/scene/Component.h"

class WheelCollider;
class Rigidbody;

class AntiRoll : public Component {
public:
    Ref<WheelCollider> WheelL, WheelR;
    float antiRoll = 5000.0f;  // newtons at full difference of travel

    // Share of the suspension that is extended (1 in the air, 0 fully compressed).
    static float Travel(const WheelCollider& wheel, bool& grounded);

protected:
    void Start() override;
    void FixedUpdate() override;

private:
    Ref<Rigidbody> body_;
};
