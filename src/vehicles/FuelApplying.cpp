/*
 * Spends a fuel pickup as it starts: one search over the cars, one message to the closest, and the
 * object is destroyed whether or not a car was found.
 */
#include "vehicles/FuelApplying.h"

#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "vehicles/CarControl.h"

void FuelApplying::Start() {
    CarControl* nearest = nullptr;
    float best = MinDistance;
    for (CarControl* car : world().FindObjectsOfType<CarControl>()) {
        const float d = Math::Distance(car->transform().position(), transform().position());
        // Strict, so a car exactly MinDistance away gets nothing.
        if (d < best) {
            best = d;
            nearest = car;
        }
    }
    if (nearest) world().SendMessage(nearest->gameObject(), "ApplyFuel", FuelPlus);
    world().Destroy(&gameObject());
}

KORVO_COMPONENT(FuelApplying, Field("FuelPlus", &FuelApplying::FuelPlus), Field("MinDistance", &FuelApplying::MinDistance))
