#pragma once
// The visible wheel: follows its wheel collider every frame on every peer (height over the
// ground, steering, rolling), and leaves a skid mark where the tyre slides sideways.

#include "platform/scene/Component.h"
#include "platform/scene/FieldCodec.h"

class WheelCollider;

class WheelAlignment : public Component {
public:
    static constexpr float kSkidSlip = 10.0f;  // sideways slip (m/s) that leaves a mark

    Ref<WheelCollider> CorrespondingCollider;  // unset: the wheel collider of the parent object
    TemplateRef SlipPrefab;  // optional skid mark
    float RotationValue = 0;  // degrees rolled so far

protected:
    void Start() override;
    void Update() override;

private:
    bool placed_ = false;  // placed once: a wheel of a body asleep stays where it was put
    float placedSteer_ = 0;  // the steering angle it was last put at
};
