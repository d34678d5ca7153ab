#pragma once
// The base of everything characters ride: a damageable networked entity with seats. Who
// sits where travels as one synchronized text (SeatsData: each seat's passenger id followed
// by ",", "none" for a free seat); every peer puts the named characters on their seats each
// frame. Only the server moves a vehicle; it publishes the pose, which every peer follows,
// closing half of the remaining gap each frame.
//
// Synchronized fields after the damage model's: VehicleID 0x40, SeatsData 0x80 (hook
// OnSeatDataChanged), positionSync 0x100, rotationSync 0x200.
//
// A passenger id is the character's UserID, or "#" and its network object id for a
// character without one (the server's own opponents): every rider gets a unique, non-empty
// id. An empty id names nobody.
// A vehicle removed while occupied releases every rider on every peer first, so nobody is
// hidden or destroyed with it; a vehicle that dies lets everybody out before it hides, and
// holds nobody while it is dead.

#include <string>
#include <vector>

#include "characters/DamageManager.h"

class CharacterDriver;
class CharacterSystem;
class Seat;

class Vehicle : public DamageManager {
public:
    // ---- Fields (declaration order) ----
    bool NeedParachute = false;  // riders leaving it start a fall ("OnOutOfVehicle" with true)
    std::vector<Ref<Seat>> Seats;  // empty at creation: every Seat below the vehicle
    std::string VehicleName;
    SyncVar<std::string> VehicleID{this, 0x40};
    bool incontrol = false;
    SyncVar<std::string> SeatsData{this, 0x80, std::string(), &Vehicle::OnSeatDataChanged};
    SyncVar<Vector3> positionSync{this, 0x100, Vector3(0)};
    SyncVar<Quaternion> rotationSync{this, 0x200, Math::Identity()};
    bool hasDriver = false;

    // The index of the first free seat; -1 when every seat is taken.
    int FindOpenSeatID() const;
    // Seats `driver` at `seatID`; any other index (-1 included) changes nothing.
    void GetInTheVehicle(CharacterDriver* driver, int seatID);
    // Frees the first seat that names the driver's character.
    void GetOutTheVehicle(CharacterDriver* driver);
    // Every seated rider leaves (the leave runs on the server directly).
    void EjectAllSeat();
    // Releases every rider on this peer at once (the vehicle is going away).
    void CleanAllSeats();
    // Every peer: frees every seat and releases its rider here; the server also runs each
    // rider's leave (so every peer hears of it and a plane's riders start their fall).
    void ReleaseEveryone();
    void SetEnable(bool enable) override;
    virtual void Drive(Vector2 /*input*/, bool /*brake*/) {}
    // The interaction ray's "Pickup": the character asks to get in ("PickupCarCallback").
    void Pickup(GameObject* character);
    // The interaction ray's "GetInfo": the HUD's label "Enter" and the vehicle's name.
    void GetInfo();
    void OnSeatDataChanged(std::string seatsdata);
    GameObject* findPlayerByID(const std::string& userID) const;
    // The seat text of the seats as they are now.
    std::string BuildSeatText() const;
    // The id a character rides under (see above).
    static std::string PassengerKey(const CharacterSystem& character);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnStartClient() override;
    void OnNetworkDestroy() override;
    void OnDestroy() override;

private:
    void SeatingPass();
};
