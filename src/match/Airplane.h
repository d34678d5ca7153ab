#pragma once
// The drop plane: a vehicle that flies straight along its facing at Speed, throws everybody
// still aboard out at EjectDistance from its launch point and is removed at FlyDistance; a
// supply flight drops its crate within 20 m (horizontally) of the drop point. The server
// decides; every peer flies the plane and follows the server's pose.
//
// PassengerSeats seats are made below the plane when it is created (the same on every peer),
// so a template need not list them. The plane never goes while occupied: removal throws out
// whoever is still aboard first, and every peer releases its riders before the plane goes.

#include "platform/scene/FieldCodec.h"
#include "vehicles/Vehicle.h"

class Airplane : public Vehicle {
public:
    static constexpr float kDropReach = 20.0f;  // metres, horizontally

    float FlyDistance = 1000.0f;
    float EjectDistance = 500.0f;
    float Speed = 20.0f;
    bool DropSupply = false;
    TemplateRef DropObject;
    Vector3 initialPos{0};
    Vector3 dropPos{0};
    bool dropped = false;
    bool ejected = false;
    int PassengerSeats = 0;
    Vector3 SeatSpacing{0.8f, 0.0f, 1.0f};  // between seats: across, up, along the cabin
    int SeatsPerRow = 4;

    void SetDrop(Vector3 position);
    // Server: throws out everybody aboard now (once).
    void EjectEveryone();

    // ---- Network functions ----
    void CmdDrop();
    void CmdRemove();
    void RpcRemove();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    bool removed_ = false;
};
