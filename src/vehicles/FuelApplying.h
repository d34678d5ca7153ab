#pragma once
// A fuel pickup: when it is created it fills the nearest car within MinDistance ("ApplyFuel"
// with FuelPlus), then goes away.

#include "platform/scene/Component.h"

class FuelApplying : public Component {
public:
    float FuelPlus = 100.0f;
    float MinDistance = 2.0f;  // metres

protected:
    void Start() override;
};
