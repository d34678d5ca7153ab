#pragma once
// The character's side of riding: enters, drives and leaves vehicles. Every command runs on
// the server against the connection that owns the character; the server's own leave of a
// rider (a plane throwing everybody out) runs there directly.
//
// Messages: "IsDriving" (DrivingQuery), "Drive" (DriveInput), "OutVehicle",
// "PickupCarCallback" (Vehicle*), "EnterNearestVehicle" (the get-in/out control outside a
// vehicle: asks for the nearest vehicle within reach that is not boarded by the rules).

#include <cstdint>

#include "platform/net/NetworkBehaviour.h"

class CharacterSystem;
class Seat;
class Vehicle;
struct DrivingQuery;
struct DriveInput;
struct VehicleEntry;

class CharacterDriver : public NetworkBehaviour {
public:
    static constexpr float kReach = 4.0f;  // metres from the vehicle to get in
    static constexpr float kExitGap = 1.3f;  // metres out from the seat to the exit point
    static constexpr float kExitRayHeight = 3.0f;

    Ref<Seat> DrivingSeat;
    Ref<CharacterSystem> character;
    Ref<Vehicle> CurrentVehicle;
    bool NeedParachute = false;

    void Drive(Vector2 input, bool brake);
    void OutVehicle();
    void PickupCarCallback(Vehicle* car);
    // Detaches the character from any seat and gives it back its movement collider.
    void NoVehicle();
    // On the owner, outside any vehicle: PickupCarCallback with the nearest vehicle in reach.
    void EnterNearestVehicle(const VehicleEntry& entry);

    // ---- Network functions ----
    // The input's sideways and forward parts travel as two floats.
    void CmdDrive(float sideways, float forward, bool brake);
    void CmdOutVehicle();
    void CmdRequstToGetCar(NetworkId carid);
    // Where the server put the rider down (placed), or nothing (it falls from where it sat).
    void RpcOutVehicle(bool placed, Vector3 point);
    void RpcCarCallback(NetworkId carid, int seatid);

    void OnIsDriving(const DrivingQuery& query);
    void OnDrive(const DriveInput& input);

protected:
    void Start() override;

private:
    // The ground beside the rider's door, clear of the vehicle; false when there is none.
    bool ExitPoint(const Vehicle& vehicle, Vector3& point) const;
    void LeaveAt(bool placed, Vector3 point);
};
