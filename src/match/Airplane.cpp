#include "match/Airplane.h"

#include <cmath>

#include "match/AirDrop.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "vehicles/Seat.h"

void Airplane::Awake() {
    if (Seats.empty() && PassengerSeats > 0) {
        const int perRow = std::max(1, SeatsPerRow);
        const int rows = (PassengerSeats + perRow - 1) / perRow;
        for (int i = 0; i < PassengerSeats; ++i) {
            GameObject* place = world().CreateObject("Seat" + std::to_string(i), &transform());
            const int row = i / perRow;
            const int column = i % perRow;
            place->transform().SetLocalPosition(Vector3((column - (perRow - 1) * 0.5f) * SeatSpacing.x, SeatSpacing.y,
                                                        (row - (rows - 1) * 0.5f) * SeatSpacing.z));
            auto* seat = place->AddComponent<Seat>();
            seat->SeatID = "S" + std::to_string(i + 1);
            seat->ForceView = PlayerViewType::FreeView;
            seat->ViewDistance = 30.0f;
        }
    }
    Vehicle::Awake();
}

void Airplane::Start() {
    initialPos = transform().position();
    dropped = false;
    ejected = false;
    Vehicle::Start();
}

void Airplane::SetDrop(Vector3 position) { dropPos = Vector3(position.x, 0.0f, position.z); }

void Airplane::EjectEveryone() {
    if (ejected) return;
    ejected = true;
    EjectAllSeat();
}

void Airplane::Update() {
    transform().SetPosition(transform().position() + transform().forward() * (Speed * world().deltaTime()));
    if (isServer() && !removed_) {
        const Vector3 p = transform().position();
        if (DropSupply && std::hypot(p.x - dropPos.x, p.z - dropPos.z) <= kDropReach) CmdDrop();
        const float d = Math::Distance(initialPos, p);
        if (d >= EjectDistance) EjectEveryone();
        // A supply flight goes on past its distance until its crate is out (at most twice
        // as far), so a drop point beyond FlyDistance still gets its crate.
        if (d >= FlyDistance && (!DropSupply || dropped || d >= 2.0f * FlyDistance)) CmdRemove();
    }
    Vehicle::Update();
}

void Airplane::CmdDrop() {
    if (dropped) return;
    dropped = true;
    NetworkManager* manager = NetworkManager::singleton();
    if (!manager || DropObject.empty()) return;
    // The crate keeps its template's own rotation (the identity of a top-level template).
    if (GameObject* crate = world().Instantiate(DropObject, transform().position())) {
        // The crate starts inside the plane: its parachute ignores that contact.
        if (auto* drop = crate->GetComponent<AirDrop>()) drop->Dropper.Reset(&gameObject());
        manager->Spawn(crate);
    }
}

void Airplane::CmdRemove() {
    if (removed_) return;
    // Whoever is still aboard falls first: nobody goes with the plane.
    EjectEveryone();
    Send(&Airplane::RpcRemove);
    removed_ = true;
    if (NetworkManager* manager = NetworkManager::singleton()) manager->DestroyNetworked(&gameObject());
    else world().Destroy(&gameObject());
}

void Airplane::RpcRemove() {
    // Every peer releases its riders now; the server's removal takes the plane away.
    CleanAllSeats();
    if (!isServer()) SetEnable(false);
}

KORVO_COMPONENT(Airplane, Base<Vehicle>(), Field("FlyDistance", &Airplane::FlyDistance),
                Field("EjectDistance", &Airplane::EjectDistance), Field("Speed", &Airplane::Speed),
                Field("DropSupply", &Airplane::DropSupply), Field("DropObject", &Airplane::DropObject),
                Field("PassengerSeats", &Airplane::PassengerSeats), Field("SeatSpacing", &Airplane::SeatSpacing),
                Field("SeatsPerRow", &Airplane::SeatsPerRow))
KORVO_NETWORK(Airplane, NetCommand(&Airplane::CmdDrop, "CmdDrop", Accept::ServerOnly),
              NetCommand(&Airplane::CmdRemove, "CmdRemove", Accept::ServerOnly),
              NetBroadcast(&Airplane::RpcRemove, "RpcRemove"))
