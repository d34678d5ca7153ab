// The wheel-physics rules of a car, on the host: the host's player in the shipped car on a
// flat floor, driving through its own controller. Brake without stick, releasing the stick,
// the top speed, an empty gear table and the gear change are each checked on the frames
// that follow the player's input.

#include <gtest/gtest.h>

#include "characters/CharacterSystem.h"
#include "control/FPSController.h"
#include "match/MatchTestSupport.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "support/NetTestBed.h"
#include "vehicles/Car.h"
#include "vehicles/CarControl.h"
#include "vehicles/Seat.h"

namespace {

// Drives one spawned car through a player's FPSController and checks the torques, speed, gear and
// control flag that follow. SetUp starts the host, lays the floor, spawns the car and then the
// driver beside it, and waits until the car reports a driver, which the tests rely on. Hold and
// the tests' own callbacks send the move command again on each frame. Limits and gear tables are
// overwritten on the live car, which stays local to a test because the fixture is built anew for
// each.
class CarRules : public ::testing::Test {
protected:
    NetTestBed bed{"NetworkManager", AddBootParts};
    Car* car = nullptr;
    CarControl* control = nullptr;
    FPSController* driver = nullptr;

    void SetUp() override {
        bed.StartServer(true);
        World& world = *bed.server.world;
        WorldScope scope(world);
        GameObject* floor = world.CreateObject("Floor");
        floor->transform().SetPosition(Vector3(0, -0.5f, 0));
        // Centred at -0.5 and 1 high, the box has its top at height 0; it reaches z = 400, leaving
        // 700 units ahead of the car.
        floor->AddComponent<BoxCollider>()->SetSize(Vector3(800, 1, 800));
        GameObject* o = world.Instantiate("vehicles/Car", Vector3(0, 1.0f, -300.0f));
        ASSERT_TRUE(bed.server.manager->Spawn(o));
        car = o->GetComponent<Car>();
        control = o->GetComponent<CarControl>();
        GameObject* p = world.Instantiate("characters/Player", Vector3(-2.0f, 0.1f, -300.0f));
        auto* character = p->GetComponent<CharacterSystem>();
        character->NetID = 0;
        character->UserID = "driver";
        ASSERT_TRUE(bed.server.manager->Spawn(p, kLocalConnectionId));
        driver = p->GetComponent<FPSController>();
        bed.Pump({}, 30);
        // The player stands 2 units to the side of the car and on foot, so the control means
        // getting in here.
        driver->OutVehicle();  // the get-in/out control
        ASSERT_TRUE(bed.Pump([&] { return car->hasDriver; }, 20));
    }

    // The player's move control held for `frames` frames: x steering, z throttle, the jump
    // control as the brake.
    void Hold(float steer, float throttle, bool brake, int frames) {
        // Returning false keeps Pump from stopping early, so the command is sent on all the frames
        // asked for.
        bed.Pump([&] {
            WorldScope scope(*bed.server.world);
            driver->MoveCommand(Vector3(steer, 0, throttle), brake);
            return false;
        }, frames);
    }
};

TEST_F(CarRules, TheBrakeAloneKeepsControlAndHoldsTheRearWheelsReleasingTheStickCoasts) {
    Hold(0, 1, false, 60);
    EXPECT_TRUE(car->incontrol);
    EXPECT_GT(control->Speed, 10.0f);
    Hold(0, 0, true, 1);
    EXPECT_TRUE(car->incontrol) << "the brake alone is input";
    // One more frame lets the car turn the last command into wheel torques before they are read.
    bed.Pump({}, 1);
    EXPECT_EQ(control->Wheel_RL->brakeTorque, CarControl::kParkingBrake);
    EXPECT_EQ(control->Wheel_RR->brakeTorque, CarControl::kParkingBrake);
    EXPECT_EQ(control->Wheel_FL->brakeTorque, 0.0f);
    Hold(0, 0, false, 1);
    EXPECT_FALSE(car->incontrol);
    bed.Pump({}, 1);
    EXPECT_EQ(control->Wheel_RL->brakeTorque, 0.0f) << "coasting: the engine runs, no brake";
    EXPECT_EQ(control->Wheel_RL->motorTorque, 0.0f);
}

TEST_F(CarRules, NoDriveAboveTheTopSpeedNorWithAnEmptyGearTable) {
    control->maxSpeed = 20.0f;
    float fastest = 0;
    bed.Pump([&] {
        WorldScope scope(*bed.server.world);
        driver->MoveCommand(Vector3(0, 0, 1), false);
        fastest = std::max(fastest, control->Speed);
        // Full throttle is still held here, so a zero torque cannot come from a released stick.
        if (control->Speed > control->maxSpeed) {
            EXPECT_EQ(control->Wheel_RL->motorTorque, 0.0f);
        }
        return false;
    }, 300);
    EXPECT_LT(fastest, control->maxSpeed + 3.0f) << "held about the top speed";
    // With a limit of 20 the peak must lie between 17 and 23; without this lower bound a car that
    // never moved would pass.
    EXPECT_GT(fastest, control->maxSpeed - 3.0f);

    // Raised far above the speed just reached, so that the limit cannot be what causes the zero
    // torque below.
    control->maxSpeed = 150.0f;
    control->GearRatio.clear();
    Hold(0, 1, false, 20);
    EXPECT_EQ(control->Wheel_RL->motorTorque, 0.0f);
    EXPECT_EQ(control->EngineRPM, 0.0f);
}

TEST_F(CarRules, AtTheTopEngineSpeedTheGearChangesToTheFirstRatioBelowIt) {
    // In gear 0 the engine reaches 600 when the wheels turn at 200, since 3 × 200 = 600. Ratio 2
    // then gives 400, below the maximum, so gear 1 is taken and ratio 1 is not needed.
    control->GearRatio = {3, 2, 1};
    control->CurrentGear = 0;
    control->MaxEngineRPM = 600;
    control->MinEngineRPM = 100;
    // Stays -1 if no gear change comes within the 400 frames, which fails the check below.
    int firstShift = -1;
    float wheelRpm = 0;
    bed.Pump([&] {
        WorldScope scope(*bed.server.world);
        driver->MoveCommand(Vector3(0, 0, 1), false);
        if (control->CurrentGear != 0) {
            firstShift = control->CurrentGear;
            wheelRpm = control->Wheel_FL->rpm();
            return true;
        }
        return false;
    }, 400);
    EXPECT_EQ(firstShift, 1) << "3 × rpm reached 600 first; 2 × rpm is below it, so the middle gear";
    // The wheel speed is read after the change, so 5% of slack is allowed: at least 190 rpm
    // instead of 200.
    EXPECT_GE(wheelRpm * 3, 600.0f * 0.95f);
    EXPECT_LT(wheelRpm * 2, 600.0f);
}

}  // namespace
