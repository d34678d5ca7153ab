#pragma once
// One place to sit in a vehicle. PassengerID names the character sitting here ("none" when
// free); the vehicle's seating pass puts that character on this seat every frame on every
// peer and cleans the seat when it becomes free.

#include <string>

#include "control/PlayerViewType.h"
#include "platform/scene/Component.h"

class CharacterDriver;
class Vehicle;

class Seat : public Component {
public:
    static constexpr const char* kNone = "none";

    Ref<Vehicle> VehicleRoot;  // unset at start: the vehicle of the seat's root object
    std::string SeatID = "S1";
    std::string CharacterID;
    std::string PassengerID = kNone;
    bool IsDriver = false;
    bool Active = false;
    Ref<CharacterDriver> passenger;  // the driver that got in through GetInTheVehicle
    PlayerViewType ForceView = PlayerViewType::FirstVeiw;
    bool FixRotation = false;
    float ViewDistance = 30.0f;

    // An empty id names nobody: such a seat counts as free.
    bool IsFree() const { return PassengerID.empty() || PassengerID == kNone; }
    // Releases every character below the seat and the passenger it remembers.
    void CleanSeat();
    void CheckSeat();

protected:
    void Start() override;
};
