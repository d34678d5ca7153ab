/*
 * Carries a character's riding requests to the server and applies the answers on the peers. The
 * public entry points run a command directly on the server and send it there from a client; the
 * command checks the server's own state, changes the vehicle's seats and broadcasts the result.
 * Boarding only marks the seat and CurrentVehicle here; Vehicle's seating pass then parents the
 * character, turns its collider off and sets DrivingSeat, so driving input has no effect before
 * that pass. Leaving frees the seat first and then detaches the character, otherwise the pass
 * would seat it again.
 */
#include "vehicles/CharacterDriver.h"

#include <algorithm>
#include <cmath>

#include "characters/CharacterSystem.h"
#include "control/PlayerControlRequests.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Physics.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "vehicles/Seat.h"
#include "vehicles/Vehicle.h"

void CharacterDriver::Start() { character.Reset(GetComponent<CharacterSystem>()); }

void CharacterDriver::OnIsDriving(const DrivingQuery& query) {
    const Seat* seat = DrivingSeat.Get();
    query.Driving = seat && seat->IsDriver;
    // CurrentVehicle alone counts as seated: it is set on boarding, while DrivingSeat follows with
    // the next seating pass.
    query.Seated = seat || CurrentVehicle;
}

void CharacterDriver::OnDrive(const DriveInput& input) { Drive(input.Axis, input.Brake); }

void CharacterDriver::Drive(Vector2 input, bool brake) {
    if (isServer()) CmdDrive(input.x, input.y, brake);
    else Send(&CharacterDriver::CmdDrive, input.x, input.y, brake);
}

void CharacterDriver::OutVehicle() {
    // The server's own leave of a rider (a plane throwing everybody out) runs here, also for
    // characters that clients own and on a server without a client of its own.
    if (isServer()) CmdOutVehicle();
    else Send(&CharacterDriver::CmdOutVehicle);
}

void CharacterDriver::PickupCarCallback(Vehicle* car) {
    // Only the vehicle's net id travels, so the server looks up its own copy of the vehicle.
    if (!car) return;
    // The interaction ray runs on the server: the request is checked there as it stands.
    if (isServer()) CmdRequstToGetCar(car->netId());
    else Send(&CharacterDriver::CmdRequstToGetCar, car->netId());
}

void CharacterDriver::EnterNearestVehicle(const VehicleEntry& entry) {
    // A parent of any kind also rules the request out, since a seated character hangs below its
    // seat.
    if (CurrentVehicle || DrivingSeat || transform().parent()) return;
    CharacterSystem* body = character.Get();
    if (!body || !body->IsAlive) return;
    Vehicle* nearest = nullptr;
    // Starting at kReach makes it the search limit: with cars at 5, 3.5 and 2 metres the first is
    // never taken and the last wins. A car at exactly 4 metres still counts, as it does in the
    // server's check.
    float best = kReach;
    for (Vehicle* vehicle : world().FindObjectsOfType<Vehicle>()) {
        if (vehicle->NeedParachute || vehicle->FindOpenSeatID() < 0) continue;
        const float d = Math::Distance(vehicle->transform().position(), transform().position());
        if (d <= best) {
            best = d;
            nearest = vehicle;
        }
    }
    if (!nearest) return;
    // Set only once a vehicle was found, so the sender can tell a request from a search that found
    // nothing.
    entry.Asked = true;
    PickupCarCallback(nearest);
}

// Casts a ray down beside the vehicle and takes the first acceptable hit as the ground. It needs
// the character still parented to its seat, because the seat's offset decides the side.
bool CharacterDriver::ExitPoint(const Vehicle& vehicle, Vector3& point) const {
    const Transform& body = vehicle.transform();
    const Transform* seat = transform().parent();
    // The door on the seat's side (the left one for a seat on the middle line), far enough
    // out that the character's capsule is clear of the body.
    const Vector3 right = body.right();
    // Signed distance of the seat from the vehicle's middle line, positive to the right. A seat at
    // -0.4 gives side -1 and a point 0.4 + 1.3 = 1.7 metres to the left; without a parent the
    // result is 1.3 metres to the left.
    const float across = seat ? Math::Dot(seat->position() - body.position(), right) : 0.0f;
    const float side = across > 0.05f ? 1.0f : -1.0f;
    const Vector3 beside = body.position() + right * (side * (std::fabs(across) + kExitGap));
    const Vector3 from = beside + Math::Up * kExitRayHeight;
    // The ray starts 3 metres above the vehicle's origin and ends 3 metres below it, which leaves
    // room for sloping ground.
    for (const RaycastHit& hit : Physics::RaycastAll(from, -Math::Up, kExitRayHeight * 2.0f)) {
        GameObject* object = hit.gameObject();
        // The vehicle's own parts and its riders share its root and are no ground to stand on.
        if (!object || &object->transform().root() == &body) continue;
        // Other characters are skipped too, so nobody is put down on somebody's head.
        if (object->GetComponentInParent<CharacterController>()) continue;
        point = hit.point + Math::Up * 0.05f;
        return true;
    }
    return false;
}

void CharacterDriver::LeaveAt(bool placed, Vector3 point) {
    NoVehicle();
    if (!placed) return;
    // Placed, not walked there: the remote copies do not replay a path through the car.
    if (CharacterSystem* body = character.Get()) body->PlaceAt(point);
    else transform().SetPosition(point);
}

// Leaves the seat's PassengerID alone: unless the seat is freed as well, the next seating pass
// attaches the character again. Both references must be cleared, as boarding is refused while
// either is set.
void CharacterDriver::NoVehicle() {
    transform().SetParent(nullptr);
    if (auto* collider = GetComponent<CharacterController>()) collider->SetEnabled(true);
    CurrentVehicle.Reset();
    DrivingSeat.Reset();
}

void CharacterDriver::CmdDrive(float sideways, float forward, bool brake) {
    // Checked before the clamp because std::clamp lets NaN through: each of its comparisons with
    // NaN is false.
    if (!std::isfinite(sideways) || !std::isfinite(forward)) {
        Log::Error("CmdDrive: a non-finite driving input was refused");
        return;
    }
    // An input of 1.7 becomes 1 and -3 becomes -1, so a client cannot ask for more than full
    // steering or throttle.
    const Vector2 input(std::clamp(sideways, -1.0f, 1.0f), std::clamp(forward, -1.0f, 1.0f));
    Seat* seat = DrivingSeat.Get();
    if (!seat || !seat->IsDriver) return;
    if (Vehicle* vehicle = seat->VehicleRoot.Get()) vehicle->Drive(input, brake);
}

void CharacterDriver::CmdOutVehicle() {
    // Found through the hierarchy, not CurrentVehicle: a character the seating pass has not yet
    // parented finds no vehicle, and the command does nothing.
    Vehicle* vehicle = transform().root().gameObject().GetComponent<Vehicle>();
    if (!vehicle) return;
    const bool parachute = vehicle->NeedParachute;
    // Off a car the rider stands on the ground beside the door; off the plane it falls.
    Vector3 point = transform().position();
    // Must come before the character is detached, as ExitPoint reads its parent seat. Without a
    // ground point the rider's present position is sent, and LeaveAt ignores it.
    const bool placed = !parachute && ExitPoint(*vehicle, point);
    vehicle->GetOutTheVehicle(this);
    Send(&CharacterDriver::RpcOutVehicle, placed, point);
    if (!isClient()) LeaveAt(placed, point);  // a server without its own client releases the rider too
    NeedParachute = parachute;
    world().SendMessageUpwards(gameObject(), "OnOutOfVehicle", parachute);
}

void CharacterDriver::CmdRequstToGetCar(NetworkId carid) {
    NetworkManager* manager = NetworkManager::singleton();
    NetworkIdentity* identity = manager ? manager->FindIdentity(carid) : nullptr;
    Vehicle* car = identity ? identity->gameObject().GetComponent<Vehicle>() : nullptr;
    if (!car) return;
    CharacterSystem* body = character.Get();
    if (!body || !body->IsAlive || body->HP.Get() == 0 || CurrentVehicle || DrivingSeat) {
        Log::Warning("CmdRequstToGetCar: only a live character outside any vehicle may get in");
        return;
    }
    if (!car->IsAlive || car->HP.Get() == 0) {
        Log::Warning("CmdRequstToGetCar: the vehicle is wrecked");
        return;
    }
    if (car->NeedParachute) {
        Log::Warning("CmdRequstToGetCar: this vehicle is boarded only by the match rules");
        return;
    }
    // Measured again with the server's positions, whatever distance the client saw.
    if (Math::Distance(car->transform().position(), transform().position()) > kReach) {
        Log::Warning("CmdRequstToGetCar: the vehicle is out of reach");
        return;
    }
    // A full vehicle gives -1, which GetInTheVehicle and RpcCarCallback both ignore: the answer
    // still goes out, but nobody boards.
    const int seat = car->FindOpenSeatID();
    car->GetInTheVehicle(this, seat);
    Send(&CharacterDriver::RpcCarCallback, carid, seat);
}

void CharacterDriver::RpcOutVehicle(bool placed, Vector3 point) {
    // The seat is freed here at once, so the seating pass does not take the rider back in
    // before the server's seat text arrives.
    if (Vehicle* vehicle = CurrentVehicle.Get(); vehicle && !isServer()) vehicle->GetOutTheVehicle(this);
    LeaveAt(placed, point);
}

void CharacterDriver::RpcCarCallback(NetworkId carid, int seatid) {
    Log::Info("Found a vehicle netID(" + std::to_string(carid) + ") callback : Find open seat ID = " +
              std::to_string(seatid));
    // The server already marked the seat in the command, so only pure clients repeat it, ahead of
    // the seat text.
    if (seatid == -1 || isServer()) return;
    NetworkManager* manager = NetworkManager::singleton();
    NetworkIdentity* identity = manager ? manager->FindIdentity(carid) : nullptr;
    if (Vehicle* car = identity ? identity->gameObject().GetComponent<Vehicle>() : nullptr)
        car->GetInTheVehicle(this, seatid);
}

KORVO_COMPONENT(CharacterDriver, Base<NetworkBehaviour>(), Message("IsDriving", &CharacterDriver::OnIsDriving),
                Message("Drive", &CharacterDriver::OnDrive), Message("OutVehicle", &CharacterDriver::OutVehicle),
                Message("PickupCarCallback", &CharacterDriver::PickupCarCallback),
                Message("EnterNearestVehicle", &CharacterDriver::EnterNearestVehicle))
KORVO_NETWORK(CharacterDriver, NetCommand(&CharacterDriver::CmdDrive, "CmdDrive", Accept::FromOwner),
              NetCommand(&CharacterDriver::CmdOutVehicle, "CmdOutVehicle", Accept::FromOwner),
              NetCommand(&CharacterDriver::CmdRequstToGetCar, "CmdRequstToGetCar", Accept::FromOwner),
              NetBroadcast(&CharacterDriver::RpcOutVehicle, "RpcOutVehicle"),
              NetBroadcast(&CharacterDriver::RpcCarCallback, "RpcCarCallback"))

