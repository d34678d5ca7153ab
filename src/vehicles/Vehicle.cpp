/*
 * Keeps riders on their seats on every peer and publishes the vehicle's seats and pose from the
 * server. Each seat's PassengerID is the record that counts: getting in and out writes it, and
 * SeatingPass turns it into parenting, position and references every frame. The server joins these
 * ids into SeatsData, and clients split that text back into their own seats before running the
 * same pass. Update seats the riders before it builds the text, so a seat freed during the pass is
 * published in the same frame.
 */
#include "vehicles/Vehicle.h"

#include "characters/CharacterSystem.h"
#include "control/CharacterMotor.h"
#include "control/PlayerView.h"
#include "core/Korvo.h"
#include "core/Localization.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/CharacterController.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "vehicles/CharacterDriver.h"
#include "vehicles/Seat.h"

namespace {

// A gap of 8 metres shrinks to 4, 2 and 1 over three frames.
constexpr float kFollow = 0.5f;  // share of the gap to the published pose closed per frame

}  // namespace

// The name a seat stores for its rider. Clients find the rider by building the same key from their
// own copies, so it may use only values that agree on all peers. Without a UserID, net id 17 gives
// "#17", which keeps two unnamed characters apart.
std::string Vehicle::PassengerKey(const CharacterSystem& character) {
    if (!character.UserID.Get().empty()) return character.UserID.Get();
    return "#" + std::to_string(character.netId());
}

void Vehicle::Awake() {
    DamageManager::Awake();
    // The pose a client follows starts where the vehicle was made, not at the origin.
    positionSync = transform().position();
    rotationSync = transform().rotation();
    // A list that is already filled is kept. Its order matters: seat numbers in calls and
    // positions in the seat text are indexes into it, so it must be the same on every peer.
    if (Seats.empty())
        for (Seat* seat : gameObject().GetComponentsInChildren<Seat>(true)) Seats.emplace_back(seat);
    for (const Ref<Seat>& seat : Seats)
        if (Seat* s = seat.Get(); s && !s->VehicleRoot) s->VehicleRoot.Reset(this);
}

void Vehicle::Start() {
    DamageManager::Start();
}

void Vehicle::OnStartClient() {
    if (isServer()) VehicleID = std::to_string(netId());
    // Applies the seat text held at start, without waiting for its next change.
    OnSeatDataChanged(SeatsData.Get());
    DamageManager::OnStartClient();
}

int Vehicle::FindOpenSeatID() const {
    for (size_t i = 0; i < Seats.size(); ++i)
        if (const Seat* seat = Seats[i].Get(); seat && seat->PassengerID == Seat::kNone) return static_cast<int>(i);
    return -1;
}

// Only marks the seat; the next SeatingPass moves the character onto it. It does not look whether
// the seat is taken, so callers pass an index from FindOpenSeatID, whose -1 for a full vehicle
// ends here.
void Vehicle::GetInTheVehicle(CharacterDriver* driver, int seatID) {
    if (!driver || seatID < 0 || seatID >= static_cast<int>(Seats.size())) return;
    Seat* seat = Seats[static_cast<size_t>(seatID)].Get();
    CharacterSystem* character = driver->character.Get();
    if (!seat || !character) return;
    driver->CurrentVehicle.Reset(this);
    seat->PassengerID = PassengerKey(*character);
    seat->passenger.Reset(driver);
}

// Frees the seat by key and leaves the rest to others: the passenger reference and the parenting
// stay until CleanSeat or the driver's own NoVehicle clears them.
void Vehicle::GetOutTheVehicle(CharacterDriver* driver) {
    CharacterSystem* character = driver ? driver->character.Get() : nullptr;
    if (!character) return;
    const std::string key = PassengerKey(*character);
    for (const Ref<Seat>& ref : Seats) {
        Seat* seat = ref.Get();
        if (seat && seat->PassengerID == key) {
            seat->PassengerID = Seat::kNone;
            return;
        }
    }
}

// Goes through each rider's OutVehicle, so on the server everyone leaves at once by the normal way
// out, and on a client it becomes a request.
void Vehicle::EjectAllSeat() {
    for (const Ref<Seat>& ref : Seats)
        if (Seat* seat = ref.Get())
            if (CharacterDriver* rider = seat->passenger.Get()) rider->OutVehicle();
}

void Vehicle::CleanAllSeats() {
    for (const Ref<Seat>& ref : Seats)
        if (Seat* seat = ref.Get()) seat->CleanSeat();
}

void Vehicle::ReleaseEveryone() {
    for (const Ref<Seat>& ref : Seats) {
        Seat* seat = ref.Get();
        if (!seat) continue;
        // The normal way out comes first, while the rider still hangs below the vehicle, because
        // CmdOutVehicle finds the vehicle and the door side through that parent. The
        // CurrentVehicle test skips a remembered passenger who is no longer in this vehicle.
        if (isServer())
            if (CharacterDriver* rider = seat->passenger.Get(); rider && rider->CurrentVehicle.Get() == this)
                rider->CmdOutVehicle();
        // Also covers riders for whom the command did nothing, and clients, which do not run it.
        // Once the seats are empty, repeating this each frame for a wrecked vehicle changes
        // nothing.
        seat->PassengerID = Seat::kNone;
        seat->CleanSeat();
    }
}

void Vehicle::SetEnable(bool enable) {
    // Hiding the vehicle hides everything below it: the riders get off first.
    if (!enable) ReleaseEveryone();
    DamageManager::SetEnable(enable);
}

void Vehicle::Pickup(GameObject* character) {
    if (!character) return;
    if (!world().SendMessage(*character, "PickupCarCallback", static_cast<Vehicle*>(this)))
        Log::Error("Vehicle::Pickup: \"" + character->name() + "\" has no PickupCarCallback receiver");
}

void Vehicle::GetInfo() {
    if (GameObject* hud = Korvo::Hud().Object())
        world().SendMessage(*hud, "ShowInfo", Localization::Get("Enter") + "\n" + VehicleName);
}

// One id and a comma per seat: three seats with only the first taken give "u1,none,none,". A
// missing seat still adds its comma, so the later ids keep their index.
std::string Vehicle::BuildSeatText() const {
    std::string text;
    for (const Ref<Seat>& ref : Seats) {
        if (const Seat* seat = ref.Get()) text += seat->PassengerID;
        text += ',';
    }
    return text;
}

void Vehicle::OnSeatDataChanged(std::string seatsdata) {
    // A host's own copy: the seats are the source of the text.
    if (isServer()) return;
    std::vector<std::string> items;
    std::string item;
    for (char c : seatsdata) {
        if (c == ',') {
            items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    // BuildSeatText ends with a comma, which leaves nothing over here; this keeps the last id of a
    // text without one.
    if (!item.empty()) items.push_back(item);
    // A text with too few ids, such as an empty one, changes no seat rather than filling some of
    // them. Ids beyond the last seat are ignored.
    if (items.size() < Seats.size()) return;
    for (size_t i = 0; i < Seats.size(); ++i)
        if (Seat* seat = Seats[i].Get()) seat->PassengerID = items[i];
}

GameObject* Vehicle::findPlayerByID(const std::string& userID) const {
    if (userID.empty() || userID == Seat::kNone) return nullptr;
    for (CharacterSystem* character : world().FindObjectsOfType<CharacterSystem>())
        if (PassengerKey(*character) == userID) return &character->gameObject();
    return nullptr;
}

void Vehicle::SeatingPass() {
    hasDriver = false;
    for (const Ref<Seat>& ref : Seats) {
        Seat* seat = ref.Get();
        if (!seat) continue;
        // Cleaning is repeated while the seat is free, so a character still parented below it is
        // released in the first pass after its id is gone.
        if (seat->IsFree()) {
            seat->CleanSeat();
            continue;
        }
        GameObject* object = findPlayerByID(seat->PassengerID);
        CharacterDriver* driver = object ? object->GetComponent<CharacterDriver>() : nullptr;
        if (!driver) {
            // The server knows every character: one it cannot find has left the game, and its
            // seat is free again (the seat text tells the clients). A client may not know the
            // rider yet: there the seat stays taken.
            if (isServer()) {
                seat->PassengerID = Seat::kNone;
                seat->CleanSeat();
            }
            continue;
        }
        driver->NeedParachute = NeedParachute;
        if (object->GetComponentByTypeName("FPSController")) world().SendMessage(*object, "FixedRotation");
        if (seat->ForceView != PlayerViewType::None)
            if (auto* view = object->GetComponent<PlayerView>()) {
                view->View = seat->ForceView;
                view->OrbitDistance = seat->ViewDistance;
            }
        Transform& body = object->transform();
        if (seat->FixRotation) body.SetRotation(seat->transform().rotation());
        if (auto* motor = object->GetComponent<CharacterMotor>()) motor->grounded = false;
        // Parented only when the seat changes, while the position is written each frame to hold
        // the rider in place.
        if (body.parent() != &seat->transform()) body.SetParent(&seat->transform());
        body.SetPosition(seat->transform().position());
        driver->CurrentVehicle.Reset(this);
        // Stays off for the whole ride; NoVehicle turns it on again.
        if (auto* collider = object->GetComponent<CharacterController>()) collider->SetEnabled(false);
        driver->DrivingSeat.Reset(seat);
        seat->passenger.Reset(driver);
        if (seat->IsDriver) hasDriver = true;  // a passenger alone neither starts nor steers it
        CharacterSystem* character = driver->character.Get();
        // A dead rider stays attached for the rest of this pass; the next one finds the seat free
        // and lets the body go.
        if (character && !character->IsAlive) seat->PassengerID = Seat::kNone;
    }
}

void Vehicle::Update() {
    if (IsAlive) SeatingPass();
    else ReleaseEveryone();
    if (isServer()) {
        const std::string text = BuildSeatText();
        // Written only on a difference, so an unchanged seating does not touch the synchronized
        // field.
        if (text != SeatsData.Get()) SeatsData = text;
        positionSync = transform().position();
        rotationSync = transform().rotation();
    }
    // The server's pose is the source (and a dynamic body's transform must not be written).
    if (!isServer()) {
        transform().SetPosition(Math::Lerp(transform().position(), positionSync.Get(), kFollow));
        transform().SetRotation(Math::Slerp(transform().rotation(), rotationSync.Get(), kFollow));
    }
    bool driverSeated = false;
    for (const Ref<Seat>& ref : Seats)
        if (const Seat* seat = ref.Get(); seat && seat->IsDriver && seat->passenger) driverSeated = true;
    // Depends on the remembered passenger of a driver's seat, so control ends once that seat has
    // been cleaned, even with other riders aboard.
    if (!driverSeated) incontrol = false;
    DamageManager::Update();
}

void Vehicle::OnNetworkDestroy() {
    // Riders hang below the seats, so they are detached first and do not go with the vehicle.
    CleanAllSeats();
    DamageManager::OnNetworkDestroy();
}

void Vehicle::OnDestroy() {
    CleanAllSeats();
}

KORVO_COMPONENT(Vehicle, Base<DamageManager>(), Field("NeedParachute", &Vehicle::NeedParachute),
                Field("VehicleName", &Vehicle::VehicleName), Message("Pickup", &Vehicle::Pickup),
                Message("GetInfo", &Vehicle::GetInfo))
KORVO_NETWORK(Vehicle)
