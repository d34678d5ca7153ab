#include "vehicles/Car.h"

#include "platform/audio/AudioSource.h"
#include "platform/scene/ComponentType.h"
#include "vehicles/CarControl.h"

void Car::Start() {
    Vehicle::Start();
    car.Reset(GetComponent<CarControl>());
    Audiosource.Reset(GetComponent<AudioSource>());
}

void Car::Drive(Vector2 input, bool brake) {
    inputTemp = input;
    brakeTemp = brake;
    incontrol = input.x != 0 || input.y != 0 || brake;
}

void Car::Update() {
    if (isServer()) {
        CarControl* control = car.Get();
        if (incontrol && control) control->Controller(inputTemp, brakeTemp);
        // A dry tank stalls the engine: no drive, and the parking brake holds the car.
        if (control) control->StartEngine(hasDriver && control->Fuel.Get() > 0);
    }
    Vehicle::Update();
}

KORVO_COMPONENT(Car, Base<Vehicle>())
KORVO_NETWORK(Car)
