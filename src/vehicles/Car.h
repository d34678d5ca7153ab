#pragma once
// A drivable car: a vehicle whose driver's input (from CmdDrive) the server feeds to its wheel
// physics (CarControl) every frame while the driver gives any; the engine runs while someone
// is seated. No synchronized fields of its own.

#include "vehicles/Vehicle.h"

class CarControl;

class Car : public Vehicle {
public:
    Ref<CarControl> car;
    Vector2 inputTemp{0};
    bool brakeTemp = false;

    void Drive(Vector2 input, bool brake) override;

protected:
    void Start() override;
    void Update() override;
};
