/*
 * Lets go of a seat's rider, known both as a character parented below it and as the passenger
 * reference. The seating pass calls CleanSeat on a free seat each frame, so it must do nothing on
 * an empty one.
 */
#include "vehicles/Seat.h"

#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "vehicles/CharacterDriver.h"
#include "vehicles/Vehicle.h"

void Seat::Start() {
    if (!VehicleRoot) VehicleRoot.Reset(transform().root().gameObject().GetComponent<Vehicle>());
}

void Seat::CleanSeat() {
    for (CharacterDriver* driver : gameObject().GetComponentsInChildren<CharacterDriver>(true)) {
        if (driver->transform().parent()) driver->NoVehicle();
        driver->transform().SetParent(nullptr);
        driver->DrivingSeat.Reset();
    }
    // Catches a rider who has boarded but is not parented here yet.
    if (CharacterDriver* rider = passenger.Get()) {
        rider->NoVehicle();
        passenger.Reset();
    }
}

void Seat::CheckSeat() {
    if (transform().childCount() > 0) return;
    Active = false;
    passenger.Reset();
}

KORVO_COMPONENT(Seat, Field("SeatID", &Seat::SeatID), Field("CharacterID", &Seat::CharacterID),
                Field("IsDriver", &Seat::IsDriver), Field("ForceView", &Seat::ForceView),
                Field("FixRotation", &Seat::FixRotation), Field("ViewDistance", &Seat::ViewDistance))
