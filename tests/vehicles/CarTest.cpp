// Cars on the real island, networked: a host and a remote player, the shipped player and car
// templates and the cars the island places, real frames on the manual clock. The remote
// player gets in with its get-in/out control, drives with its move control; the server runs
// the wheels and the client follows the published pose; fuel runs out and a fuel pickup fills
// the tank; crashes hurt what they hit, credited to the driver; a car destroyed with a rider
// aboard lets the rider out on every peer first. The remote player also gets in by looking at
// a car and pressing the interaction key, and fills a dry tank from a fuel can it picked up,
// watching the tank on its HUD's fuel gauge.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "characters/CharacterSystem.h"
#include "control/FPSController.h"
#include "control/PlayerInputController.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "core/Localization.h"
#include "control/ControlsOverlay.h"
#include "control/FPSCamera.h"
#include "control/MouseLock.h"
#include "control/PlayerView.h"
#include "items/CharacterInventory.h"
#include "items/FPSItemUsing.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "match/MatchTestSupport.h"
#include "platform/math/Random.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/input/ScriptedInput.h"
#include "platform/ui/UiText.h"
#include "ui/ValueBar.h"
#include "support/LogCapture.h"
#include "support/NetTestBed.h"
#include "vehicles/Car.h"
#include "vehicles/CarControl.h"
#include "vehicles/CarDamage.h"
#include "vehicles/CharacterDriver.h"
#include "vehicles/Seat.h"

namespace {

GameObject* ByNetId(World& world, NetworkId id) {
    for (NetworkIdentity* identity : world.FindObjectsOfType<NetworkIdentity>())
        if (identity->netId == id) return &identity->gameObject();
    return nullptr;
}

bool SeatedIn(GameObject* character, GameObject* vehicle) {
    Transform* parent = character ? character->transform().parent() : nullptr;
    return parent && parent->gameObject().GetComponent<Seat>() && &parent->root() == &vehicle->transform();
}

float Heading(const Vector3& from, const Vector3& to) { return std::atan2(to.x - from.x, to.z - from.z) * Math::Rad2Deg; }
float Pitch(const Vector3& direction) { return std::asin(std::clamp(direction.y, -1.0f, 1.0f)) * Math::Rad2Deg; }

class Cars : public ::testing::Test {
protected:
    NetTestBed bed{"NetworkManager", AddBootParts};
    NetTestBed::Peer* client = nullptr;
    ConnectionId clientConnection = 0;

    void SetUp() override {
        Random::InitState(17);
        bed.StartServer(true, "island");
        client = &bed.AddClient("island");
        for (const char* t : {"characters/Player", "vehicles/Car", "vehicles/PickupTruck"})
            client->manager->spawnPrefabs.push_back({t});
        ASSERT_TRUE(bed.Pump([&] {
            auto ids = bed.server.manager->Connections();
            return ids.size() == 2 && bed.server.manager->IsReady(ids.back());
        }));
        clientConnection = bed.server.manager->Connections().back();
    }

    World& host() { return *bed.server.world; }

    CharacterSystem* AddPlayer(Vector3 at, std::int64_t owner, const char* user) {
        WorldScope scope(host());
        GameObject* o = host().Instantiate("characters/Player", at);
        auto* c = o->GetComponent<CharacterSystem>();
        c->NetID = static_cast<int>(owner == kLocalConnectionId ? 0 : owner);
        c->UserID = user;
        c->UserName = user;
        EXPECT_TRUE(bed.server.manager->Spawn(o, owner));
        return c;
    }

    Car* AddCar(const char* templ, Vector3 at, float heading, float fuel = -1) {
        WorldScope scope(host());
        GameObject* o = host().Instantiate(templ, at, Math::Euler(0, heading, 0));
        if (fuel >= 0) o->GetComponent<CarControl>()->Fuel = fuel;
        EXPECT_TRUE(bed.server.manager->Spawn(o));
        return o->GetComponent<Car>();
    }

    // The remote player's own copy of its character and its controller there.
    FPSController* RemoteController(NetworkId id) {
        GameObject* here = ByNetId(*client->world, id);
        return here ? here->GetComponent<FPSController>() : nullptr;
    }
    void OnClient(const std::function<void()>& fn) {
        WorldScope scope(*client->world);
        fn();
    }
    // The remote player's interaction pointer on the client (its view rig's ray origin).
    GameObject* Pointer(NetworkId id) {
        GameObject* here = ByNetId(*client->world, id);
        auto* view = here ? here->GetComponent<PlayerView>() : nullptr;
        return view && view->FPSCamera ? view->FPSCamera->RayPointer.Get() : nullptr;
    }
    // Steps until the server's copy of the remote player stands where the client's does (the
    // server follows the owner's reports), so a ray the server casts for it starts at its eye.
    bool Settled(NetworkId id) {
        return bed.Pump([&] {
            GameObject* here = ByNetId(*client->world, id);
            GameObject* there = ByNetId(host(), id);
            return here && there && Math::Distance(here->transform().position(), there->transform().position()) < 0.02f;
        }, 400);
    }
    // The client's desktop input front end, as the program makes it, its first-start help
    // dismissed; the input that drives it.
    std::unique_ptr<ScriptedInput> ClientControls() {
        OnClient([&] { client->world->DontDestroyOnLoad(client->world->Instantiate("ui/PlayerControls")); });
        auto input = std::make_unique<ScriptedInput>(*client->world);
        bed.PumpFrames(1);
        OnClient([&] {
            if (auto* overlay = client->world->FindObjectOfType<ControlsOverlay>(); overlay && overlay->IsShown()) overlay->Dismiss();
        });
        bed.PumpFrames(1);
        return input;
    }
    // Turns the remote player's view with its look stick, on the client, until its pointer
    // faces `point`; the angle left, in degrees.
    float LookAt(ScriptedInput& input, NetworkId id, const Vector3& point) {
        OnClient([&] { MouseLock::SetMouseLocked(true); });
        FPSController* controller = RemoteController(id);
        float off = 180.0f;
        for (int round = 0; round < 6; ++round) {
            GameObject* pointer = Pointer(id);
            if (!pointer) return off;
            const Vector3 from = pointer->transform().position(), have = pointer->transform().forward();
            const Vector3 want = Math::Normalized(point - from);
            const float yaw = Math::DeltaAngle(Heading(Vector3(0), have), Heading(Vector3(0), want));
            const float pitch = Pitch(want) - Pitch(have);
            off = std::hypot(yaw, pitch);
            if (off < 0.5f) break;
            input.SetAxis("Stick Look X", yaw / (controller->sensitivityX * controller->sensitivityXMult));
            input.SetAxis("Stick Look Y", pitch / (controller->sensitivityY * controller->sensitivityYMult));
            bed.PumpFrames(1);
            input.SetAxis("Stick Look X", 0);
            input.SetAxis("Stick Look Y", 0);
            bed.PumpFrames(40);
        }
        return off;
    }
    // Holds the move control (x sideways, z forward) on the client for `frames` frames.
    void HoldMove(FPSController* controller, Vector3 move, int frames, bool brake = false,
                  const std::function<void()>& each = {}) {
        bed.Pump([&] {
            OnClient([&] { controller->MoveCommand(move, brake); });
            if (each) each();
            return false;
        }, frames);
    }
};

TEST_F(Cars, TheIslandsCarsStandOnTheirWheelsAndADriverDrivesOneUntilItsFuelRunsOut) {
    LogCapture log;
    // The island's own cars settle on their four wheels, upright, on the island; on level
    // ground they sleep there (a parked car costs the server's simulation nothing).
    bed.Pump({}, 250);
    int placed = 0;
    for (Car* car : host().FindObjectsOfType<Car>()) {
        SCOPED_TRACE(car->gameObject().name());
        ++placed;
        auto* control = car->GetComponent<CarControl>();
        for (WheelCollider* wheel : {control->Wheel_FL.Get(), control->Wheel_FR.Get(), control->Wheel_RL.Get(),
                                     control->Wheel_RR.Get()}) {
            ASSERT_NE(wheel, nullptr);
            EXPECT_TRUE(wheel->isGrounded());
        }
        EXPECT_GT(car->transform().up().y, 0.9f) << "on its wheels, on the slope of the road at most";
        EXPECT_GT(car->transform().position().y, 0.0f);
        EXPECT_LT(Math::Magnitude(car->GetComponent<Rigidbody>()->velocity()), 0.3f);
        if (car->transform().up().y > 0.995f) {
            EXPECT_TRUE(car->GetComponent<Rigidbody>()->IsSleeping());
        }
    }
    EXPECT_GE(placed, 6);

    // A car with a little fuel, in the village square; the remote player beside it.
    Car* car = AddCar("vehicles/Car", Vector3(33.0f, 5.3f, 14.0f), 225.0f, 2.0f);
    CharacterSystem* ann = AddPlayer(Vector3(35.0f, 5.5f, 14.0f), clientConnection, "ann");
    const NetworkId carId = car->netId();
    const NetworkId annId = ann->netId();
    ASSERT_TRUE(bed.Pump([&] { return RemoteController(annId) && ByNetId(*client->world, carId); }));
    bed.Pump({}, 50);
    FPSController* controller = RemoteController(annId);
    GameObject* carHere = ByNetId(*client->world, carId);

    // Getting in with the get-in/out control: the driver's seat, on both peers.
    OnClient([&] { controller->OutVehicle(); });
    ASSERT_TRUE(bed.Pump([&] { return SeatedIn(ByNetId(*client->world, annId), carHere); }, 100));
    EXPECT_TRUE(SeatedIn(&ann->gameObject(), &car->gameObject()));
    EXPECT_EQ(car->SeatsData.Get(), "ann,none,none,none,");
    EXPECT_TRUE(ann->GetComponent<CharacterDriver>()->DrivingSeat->IsDriver);

    // Forward: the server's car drives off along its heading, the client's copy follows it.
    const Vector3 start = car->transform().position();
    float worstGap = 0;
    HoldMove(controller, Vector3(0, 0, 1), 150, false, [&] {
        worstGap = std::max(worstGap, Math::Distance(carHere->transform().position(), car->transform().position()));
    });
    const Vector3 driven = car->transform().position();
    EXPECT_GT(Math::Distance(start, driven), 6.0f);
    EXPECT_NEAR(Math::DeltaAngle(Heading(start, driven), 225.0f), 0.0f, 10.0f);
    EXPECT_GT(car->GetComponent<CarControl>()->Wheel_RL->rpm(), 50.0f);
    EXPECT_TRUE(carHere->GetComponent<Rigidbody>()->isKinematic);
    EXPECT_FALSE(car->GetComponent<Rigidbody>()->isKinematic);
    EXPECT_LT(worstGap, 1.5f) << "the client follows the published pose";
    EXPECT_TRUE(SeatedIn(ByNetId(*client->world, annId), carHere)) << "the rider rides along on the client";

    // The tank runs dry: the engine gives no more torque however the driver holds the stick.
    auto* control = car->GetComponent<CarControl>();
    ASSERT_TRUE(bed.Pump([&] {
        OnClient([&] { controller->MoveCommand(Vector3(0, 0, 1), false); });
        return control->Fuel.Get() == 0.0f;
    }, 400));
    HoldMove(controller, Vector3(0, 0, 1), 200);
    EXPECT_LT(control->Speed, 1.0f) << "out of fuel, the engine stalls and the car stops";
    EXPECT_EQ(control->Wheel_RL->motorTorque, 0.0f);
    EXPECT_TRUE(bed.Pump([&] { return carHere->GetComponent<CarControl>()->Fuel.Get() == 0.0f; }, 100));

    // A fuel pickup beside the car fills the tank; the car drives again.
    {
        WorldScope scope(host());
        host().Instantiate("vehicles/FuelPickup", car->transform().position() + Vector3(0, 1, 0));
    }
    bed.Pump({}, 2);
    EXPECT_GT(control->Fuel.Get(), control->FuelMax - 0.1f);
    const Vector3 refuelled = car->transform().position();
    HoldMove(controller, Vector3(0, 0, 1), 60);
    EXPECT_GT(Math::Distance(refuelled, car->transform().position()), 1.0f);

    // Getting out with the same control: free on both peers, on its feet on the ground beside
    // the door, clear of the body (the car still rolling); the empty car's handbrake holds it.
    OnClient([&] { controller->OutVehicle(); });
    ASSERT_TRUE(bed.Pump([&] {
        GameObject* annHere = ByNetId(*client->world, annId);
        return !annHere->transform().parent() && !ann->transform().parent();
    }, 100));
    EXPECT_TRUE(bed.Pump([&] { return car->SeatsData.Get() == "none,none,none,none,"; }, 5));
    EXPECT_TRUE(ann->GetComponent<CharacterController>()->enabled());
    bed.Pump({}, 150);
    EXPECT_LT(control->Speed, 0.5f);
    for (GameObject* rider : {&ann->gameObject(), ByNetId(*client->world, annId)}) {
        const Vector3 at = rider->transform().position();
        const Vector3 local = car->transform().InverseTransformPoint(at);
        EXPECT_LT(local.x, -1.4f) << "out of the driver's door, clear of the 1.8 m wide body";
        EXPECT_GT(local.x, -4.0f);
        EXPECT_LT(std::fabs(local.z), 3.5f) << "beside the car";
        float ground = -1000;
        for (const RaycastHit& hit : Physics::RaycastAll(at + Vector3(0, 0.5f, 0), -Math::Up, 5.0f))
            if (hit.collider && !hit.collider->gameObject().GetComponentInParent<CharacterController>()) {
                ground = hit.point.y;
                break;
            }
        EXPECT_LT(std::fabs(ground - at.y), 0.1f) << "standing on the ground";
    }
    EXPECT_EQ(log.Count(LogKind::Error), 0) << (log.Entries().empty() ? "" : log.Entries().front().text);
}

TEST_F(Cars, ACrashSaturatesItsDamageCreditsTheDriverAndADestroyedCarLetsItsRiderOutEverywhere) {
    // The host's player sits in a car the island parks in the village square; the remote
    // player drives another car into its side.
    Car* parked = nullptr;
    for (Car* candidate : host().FindObjectsOfType<Car>())
        if (candidate->gameObject().name() == "Car1") parked = candidate;
    ASSERT_NE(parked, nullptr);
    CharacterSystem* hostPlayer = AddPlayer(Vector3(45.0f, 5.5f, 2.0f), kLocalConnectionId, "host-user");
    Car* car = AddCar("vehicles/Car", Vector3(28.9f, 5.3f, 18.1f), 135.0f);
    CharacterSystem* ann = AddPlayer(Vector3(30.5f, 5.5f, 19.5f), clientConnection, "ann");
    const NetworkId annId = ann->netId();
    const NetworkId parkedId = parked->netId();
    const NetworkId hostPlayerId = hostPlayer->netId();
    ASSERT_TRUE(bed.Pump([&] { return RemoteController(annId) && ByNetId(*client->world, parkedId); }));
    bed.Pump({}, 50);
    // A hard-hitting bumper: at this car's speed the hit is well past 255 before saturation,
    // and its low eight bits alone would leave the parked standing.
    car->GetComponentInChildren<CarDamage>()->ClashDamage = 60;
    {
        WorldScope scope(host());
        hostPlayer->GetComponent<FPSController>()->OutVehicle();
    }
    FPSController* controller = RemoteController(annId);
    OnClient([&] { controller->OutVehicle(); });
    ASSERT_TRUE(bed.Pump([&] {
        return SeatedIn(&hostPlayer->gameObject(), &parked->gameObject()) && SeatedIn(&ann->gameObject(), &car->gameObject()) &&
               SeatedIn(ByNetId(*client->world, hostPlayerId), ByNetId(*client->world, parkedId));
    }, 100));
    const int full = parked->HP.Get();
    ASSERT_EQ(full, 200);

    float impactSpeed = 0;
    ASSERT_TRUE(bed.Pump([&] {
        OnClient([&] { controller->MoveCommand(Vector3(0, 0, 1), false); });
        if (parked->HP.Get() == full) impactSpeed = Math::Magnitude(car->GetComponent<Rigidbody>()->velocity());
        return parked->HP.Get() < full;
    }, 300)) << "the car reaches the parked";
    const int unsaturated = static_cast<int>(60.0f * impactSpeed);
    EXPECT_GT(unsaturated, 255);
    EXPECT_LT(unsaturated % 256, full) << "a wrapped hit would leave the car standing";
    EXPECT_EQ(parked->HP.Get(), 0) << "the hit is 255, more than the car's 200 hit points";
    EXPECT_EQ(parked->LastHitByID.Get(), static_cast<int>(clientConnection)) << "the driver's kill";
    EXPECT_EQ(parked->KilledBy, "ann") << "the kill feed names the driver";
    EXPECT_EQ(parked->KilledWith, "Car");

    // Destroyed while occupied: the rider is let out on every peer, alive and in the world.
    ASSERT_TRUE(bed.Pump([&] { return !ByNetId(host(), parkedId) && !ByNetId(*client->world, parkedId); }, 400));
    GameObject* hostPlayerThere = ByNetId(*client->world, hostPlayerId);
    ASSERT_NE(hostPlayerThere, nullptr);
    EXPECT_EQ(hostPlayerThere->transform().parent(), nullptr);
    EXPECT_EQ(hostPlayer->transform().parent(), nullptr);
    EXPECT_TRUE(hostPlayer->gameObject().activeInHierarchy());
    EXPECT_TRUE(hostPlayer->GetComponent<CharacterController>()->enabled());
    EXPECT_EQ(hostPlayer->GetComponent<CharacterDriver>()->CurrentVehicle.Get(), nullptr);
}


TEST_F(Cars, APassengerAloneNeitherStartsNorDrivesTheCarAndTheSeatOfAPlayerWhoLeftIsFreed) {
    LogCapture log;
    Car* car = AddCar("vehicles/Car", Vector3(33.0f, 5.3f, 14.0f), 225.0f);
    CharacterSystem* bob = AddPlayer(Vector3(35.0f, 5.5f, 14.0f), kLocalConnectionId, "host-user");
    CharacterSystem* ann = AddPlayer(car->transform().position() + car->transform().right() * 2.0f +
                                         Vector3(0, 0.2f, 0), clientConnection, "ann");
    const NetworkId carId = car->netId();
    const NetworkId annId = ann->netId();
    ASSERT_TRUE(bed.Pump([&] { return RemoteController(annId) && ByNetId(*client->world, carId); }));
    bed.Pump({}, 50);
    auto* control = car->GetComponent<CarControl>();
    FPSController* controller = RemoteController(annId);

    // The host's player takes the wheel; the remote player takes the next seat.
    {
        WorldScope scope(host());
        bob->GetComponent<FPSController>()->OutVehicle();
    }
    ASSERT_TRUE(bed.Pump([&] { return SeatedIn(&bob->gameObject(), &car->gameObject()); }, 50));
    OnClient([&] { controller->OutVehicle(); });
    ASSERT_TRUE(bed.Pump([&] { return SeatedIn(ByNetId(*client->world, annId), ByNetId(*client->world, carId)); }, 100));
    EXPECT_EQ(car->SeatsData.Get(), "host-user,ann,none,none,");
    EXPECT_FALSE(ann->GetComponent<CharacterDriver>()->DrivingSeat->IsDriver);

    // The driver leaves: the passenger alone neither starts the engine nor drives, and the
    // parked car stays where it is however the passenger holds the stick.
    {
        WorldScope scope(host());
        bob->GetComponent<FPSController>()->OutVehicle();
    }
    ASSERT_TRUE(bed.Pump([&] { return car->SeatsData.Get() == "none,ann,none,none,"; }, 50));
    const Vector3 parked = car->transform().position();
    HoldMove(controller, Vector3(0, 0, 1), 100);
    EXPECT_FALSE(car->hasDriver);
    EXPECT_FALSE(control->IsEngineStarted);
    EXPECT_LT(Math::Distance(parked, car->transform().position()), 0.3f);

    // The remote player's character is destroyed while seated (its player left): the seat is
    // free again, on the server and on the client.
    {
        WorldScope scope(host());
        bed.server.manager->DestroyNetworked(&ann->gameObject());
    }
    ASSERT_TRUE(bed.Pump([&] { return !ByNetId(host(), annId) && !ByNetId(*client->world, annId); }, 100));
    EXPECT_TRUE(bed.Pump([&] { return car->SeatsData.Get() == "none,none,none,none,"; }, 10));
    EXPECT_EQ(car->FindOpenSeatID(), 0);
    EXPECT_TRUE(bed.Pump([&] {
        return ByNetId(*client->world, carId)->GetComponent<Car>()->SeatsData.Get() == "none,none,none,none,";
    }, 20));
    EXPECT_EQ(log.Count(LogKind::Error), 0) << (log.Entries().empty() ? "" : log.Entries().front().text);
}


TEST_F(Cars, TheServerRefusesGettingInAndDrivingOutsideTheRules) {
    LogCapture log;
    CharacterSystem* ann = AddPlayer(Vector3(35.0f, 5.5f, 14.0f), clientConnection, "ann");
    Car* near = AddCar("vehicles/Car", Vector3(33.0f, 5.3f, 14.0f), 225.0f);
    Car* other = AddCar("vehicles/Car", Vector3(37.5f, 5.3f, 14.0f), 225.0f);
    Car* far = AddCar("vehicles/Car", Vector3(33.0f, 5.3f, 34.0f), 225.0f);
    Car* wreck = AddCar("vehicles/Car", Vector3(35.0f, 5.3f, 11.0f), 225.0f);
    Vehicle* plane = nullptr;
    client->manager->spawnPrefabs.push_back({"vehicles/Airplane"});
    {
        WorldScope scope(host());
        GameObject* o = host().Instantiate("vehicles/Airplane", Vector3(35.0f, 7.5f, 16.5f));
        ASSERT_TRUE(bed.server.manager->Spawn(o));
        plane = o->GetComponent<Vehicle>();
    }
    const NetworkId annId = ann->netId();
    ASSERT_TRUE(bed.Pump([&] { return RemoteController(annId) && ByNetId(*client->world, far->netId()); }));
    bed.Pump({}, 30);
    wreck->HP = 0;
    CharacterDriver* own = ByNetId(*client->world, annId)->GetComponent<CharacterDriver>();
    auto ask = [&](Vehicle* target) {
        OnClient([&] { own->Send(&CharacterDriver::CmdRequstToGetCar, target->netId()); });
        bed.Pump({}, 10);
    };
    auto seatedAnywhere = [&] { return ann->transform().parent() != nullptr; };
    const std::string empty = "none,none,none,none,";

    struct Case {
        const char* what;
        Vehicle* target;
        const char* reason;
        std::function<void()> before, after;
    };
    const Case refused[] = {
        {"out of reach", far, "out of reach", {}, {}},
        {"the plane", plane, "boarded only by the match rules", {}, {}},
        {"a wrecked car", wreck, "wrecked", {}, {}},
        {"a dead character", near, "only a live character", [&] { ann->IsAlive = false; }, [&] { ann->IsAlive = true; }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        const std::string seats = c.target->SeatsData.Get();
        const int said = log.Count(c.reason);
        if (c.before) c.before();
        ask(c.target);
        if (c.after) c.after();
        EXPECT_EQ(c.target->SeatsData.Get(), seats);
        EXPECT_EQ(log.Count(c.reason), said + 1);
        EXPECT_FALSE(seatedAnywhere());
    }

    // Within reach, alive and on foot it gets in; seated, a second car is refused.
    ask(near);
    ASSERT_TRUE(bed.Pump([&] { return near->SeatsData.Get() == "ann,none,none,none,"; }, 10));
    ask(other);
    EXPECT_EQ(other->SeatsData.Get(), empty) << "already seated";
    EXPECT_EQ(near->SeatsData.Get(), "ann,none,none,none,");

    // Driving input: a large one is clamped to the stick's range, a non-finite one never
    // reaches the car (the sender is dropped). The client's input front end, which sends the
    // stick every frame, is switched off.
    OnClient([&] {
        for (PlayerInputController* front : client->world->FindObjectsOfType<PlayerInputController>()) front->SetEnabled(false);
    });
    const struct {
        float sideways, forward;
        Vector2 expected;
    } drives[] = {
        {5.0f, -5.0f, Vector2(1, -1)},
        {-0.5f, 2.0f, Vector2(-0.5f, 1)},
        {std::nanf(""), 1.0f, Vector2(0.25f, 0.25f)},  // unchanged
    };
    for (const auto& d : drives) {
        SCOPED_TRACE(std::to_string(d.sideways) + "," + std::to_string(d.forward));
        near->inputTemp = Vector2(0.25f);
        OnClient([&] { own->Send(&CharacterDriver::CmdDrive, d.sideways, d.forward, false); });
        bed.Pump({}, 3);
        EXPECT_EQ(near->inputTemp, d.expected);
    }
    EXPECT_GE(log.Count("bad parameters of CmdDrive"), 1);
}

TEST_F(Cars, ARemotePlayerGetsInByLookingAtACarAndPressingTheInteractionKey) {
    LogCapture log;
    Car* car = AddCar("vehicles/Car", Vector3(33.0f, 5.3f, 14.0f), 90.0f);
    CharacterSystem* ann = AddPlayer(Vector3(33.0f, 5.5f, 11.0f), clientConnection, "ann");
    const NetworkId carId = car->netId();
    const NetworkId annId = ann->netId();
    ASSERT_TRUE(bed.Pump([&] { return RemoteController(annId) && Pointer(annId) && ByNetId(*client->world, carId); }));
    bed.Pump({}, 50);
    GameObject* carHere = ByNetId(*client->world, carId);
    std::unique_ptr<ScriptedInput> controls = ClientControls();
    ScriptedInput& input = *controls;
    bed.Pump({}, 100);
    ASSERT_TRUE(Settled(annId));

    // The key acts on what the view meets: looking over the car, nobody gets in.
    ASSERT_LT(LookAt(input, annId, carHere->transform().position() + Vector3(0, 2.5f, 0)), 1.0f);
    input.TapKey(KeyCode::E);
    bed.Pump({}, 30);
    EXPECT_EQ(car->SeatsData.Get(), "none,none,none,none,");

    // At the car's body, E seats the player at the wheel, on both peers.
    ASSERT_LT(LookAt(input, annId, carHere->transform().position()), 1.0f);
    input.TapKey(KeyCode::E);
    ASSERT_TRUE(bed.Pump([&] {
        return SeatedIn(&ann->gameObject(), &car->gameObject()) && SeatedIn(ByNetId(*client->world, annId), carHere);
    }, 100));
    EXPECT_EQ(car->SeatsData.Get(), "ann,none,none,none,");
    EXPECT_TRUE(ann->GetComponent<CharacterDriver>()->DrivingSeat->IsDriver);
    EXPECT_EQ(log.Count(LogKind::Error), 0) << (log.Entries().empty() ? "" : log.Entries().front().text);
}

TEST_F(Cars, AFuelCanPickedUpFillsADryCarAndTheHudsFuelGaugeShowsTheTank) {
    LogCapture log;
    client->manager->spawnPrefabs.push_back({"items/FuelCan"});
    Car* car = AddCar("vehicles/Car", Vector3(33.0f, 5.3f, 14.0f), 90.0f, 0.0f);
    CharacterSystem* ann = AddPlayer(Vector3(33.0f, 5.5f, 6.5f), clientConnection, "ann");
    auto* control = car->GetComponent<CarControl>();
    // A fuel can on the ground behind the player, as the loot lays it; the car 7.5 m ahead.
    {
        WorldScope scope(host());
        RaycastHit ground;
        ASSERT_TRUE(Physics::Raycast(Vector3(33.0f, 8.0f, 5.1f), -Math::Up, ground, 10.0f));
        GameObject* can = host().Instantiate("items/FuelCan", ground.point + Vector3(0, 0.15f, 0));
        ASSERT_TRUE(bed.server.manager->Spawn(can));
    }
    const NetworkId carId = car->netId();
    const NetworkId annId = ann->netId();
    ASSERT_TRUE(bed.Pump([&] { return RemoteController(annId) && Pointer(annId) && ByNetId(*client->world, carId); }));
    GameObject* hud = nullptr;
    OnClient([&] { hud = client->world->Instantiate("ui/PlayerHUD"); });
    ASSERT_NE(hud, nullptr);
    bed.Pump({}, 50);
    GameObject* carHere = ByNetId(*client->world, carId);
    GameObject* annHere = ByNetId(*client->world, annId);
    auto* inventory = annHere->GetComponent<CharacterInventory>();
    ItemData* fuelCan = nullptr;
    std::string noCarText;
    OnClient([&] {
        fuelCan = Korvo::itemManager()->GetItemDataByTemplate("items/FuelCan");
        noCarText = Localization::Get("HudNoCarNear");
    });
    ASSERT_TRUE(inventory && fuelCan);
    Transform* gauge = hud->transform().Find("Hud/Fuel");
    Transform* barObject = hud->transform().Find("Hud/Fuel/Tank/Bar");
    Transform* banner = hud->transform().Find("Hud/Banner/Text");
    ASSERT_TRUE(gauge && barObject && banner);
    auto* bar = barObject->gameObject().GetComponent<ValueBar>();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(gauge->gameObject().activeInHierarchy()) << "no gauge on foot";
    std::unique_ptr<ScriptedInput> controls = ClientControls();
    ScriptedInput& input = *controls;
    bed.Pump({}, 100);
    ASSERT_TRUE(Settled(annId));
    auto drive = [&](int frames) {
        input.PressKey(KeyCode::W);
        bed.PumpFrames(frames);
        input.ReleaseKey(KeyCode::W);
    };
    auto pressE = [&](const Vector3& at) {
        EXPECT_LT(LookAt(input, annId, at), 1.0f);
        input.TapKey(KeyCode::E);
    };

    // The can, picked up with the interaction key and taken into the hands, as the inventory
    // screen does.
    GameObject* canHere = nullptr;
    for (GameObject* o : client->world->FindGameObjectsWithTag("Item"))
        if (auto* item = o->GetComponent<ItemData>(); item && item->ItemIndex == fuelCan->ItemIndex) canHere = o;
    ASSERT_NE(canHere, nullptr);
    pressE(canHere->transform().position());
    ASSERT_TRUE(bed.Pump([&] { return inventory->GetItemNum(fuelCan) == 1; }, 100));
    OnClient([&] {
        ItemEntry entry = inventory->GetItemCollectorByItemIndex(fuelCan->ItemIndex);
        ASSERT_TRUE(entry);
        inventory->ToggleUseEquipped(entry);
    });
    ASSERT_TRUE(bed.Pump([&] { return dynamic_cast<FPSItemUsing*>(inventory->FPSEquipment.Get()) != nullptr; }, 50));
    bed.PumpFrames(60);  // drawn: it may be used a second after it came into the hands

    // Away from the car the can is not used: the banner says why, and nothing is spent.
    input.PressButton("Fire1");
    bed.PumpFrames(5);
    EXPECT_TRUE(banner->gameObject().activeInHierarchy());
    EXPECT_EQ(banner->gameObject().GetComponent<UiText>()->text, noCarText);
    bed.PumpFrames(200);
    input.ReleaseButton("Fire1");
    EXPECT_EQ(inventory->GetItemNum(fuelCan), 1);
    EXPECT_EQ(control->Fuel.Get(), 0.0f);
    // A client that skips its own check and asks anyway is refused by the server.
    OnClient([&] { inventory->Send(&CharacterInventory::CmdUseItem, fuelCan->ItemID); });
    bed.Pump({}, 200);
    EXPECT_EQ(log.Count("CmdUseItem refused"), 1);
    EXPECT_EQ(log.Count("no car near enough"), 1);
    EXPECT_EQ(inventory->GetItemNum(fuelCan), 1);
    EXPECT_EQ(control->Fuel.Get(), 0.0f);

    // Up to the dry car and in: the gauge shows an empty tank, and the car does not move.
    LookAt(input, annId, carHere->transform().position());
    input.PressKey(KeyCode::W);
    ASSERT_TRUE(bed.Pump([&] { return annHere->transform().position().z > 10.5f; }, 300));
    input.ReleaseKey(KeyCode::W);
    ASSERT_TRUE(Settled(annId));
    pressE(carHere->transform().position());
    ASSERT_TRUE(bed.Pump([&] { return SeatedIn(annHere, carHere); }, 100));
    bed.Pump({}, 2);
    EXPECT_TRUE(gauge->gameObject().activeInHierarchy());
    EXPECT_EQ(bar->Value, 0.0f);
    EXPECT_EQ(bar->ValueMax, control->FuelMax);
    const Vector3 parked = car->transform().position();
    drive(60);
    EXPECT_LT(Math::Distance(parked, car->transform().position()), 0.3f);

    // Out beside it (the get-out key), the can used: the tank fills, on both peers.
    input.TapKey(KeyCode::F);
    ASSERT_TRUE(bed.Pump([&] { return !annHere->transform().parent() && !ann->transform().parent(); }, 100));
    bed.Pump({}, 20);
    EXPECT_FALSE(gauge->gameObject().activeInHierarchy());
    ASSERT_NE(dynamic_cast<FPSItemUsing*>(inventory->FPSEquipment.Get()), nullptr) << "still in the hands";
    input.PressButton("Fire1");
    ASSERT_TRUE(bed.Pump([&] { return control->Fuel.Get() == control->FuelMax; }, 400)) << "the can's use completes";
    input.ReleaseButton("Fire1");
    EXPECT_TRUE(bed.Pump([&] {
        return carHere->GetComponent<CarControl>()->Fuel.Get() == control->FuelMax && inventory->GetItemNum(fuelCan) == 0;
    }, 100)) << "the client sees the full tank and the can gone";

    // Back in: a full gauge, and the car drives.
    pressE(carHere->transform().position());
    ASSERT_TRUE(bed.Pump([&] { return SeatedIn(annHere, carHere); }, 100));
    bed.Pump({}, 2);
    EXPECT_TRUE(gauge->gameObject().activeInHierarchy());
    EXPECT_EQ(bar->Value, control->FuelMax);
    drive(60);
    EXPECT_GT(Math::Distance(parked, car->transform().position()), 1.0f);
    EXPECT_EQ(log.Count(LogKind::Error), 0) << (log.Entries().empty() ? "" : log.Entries().front().text);
}

}  // namespace
