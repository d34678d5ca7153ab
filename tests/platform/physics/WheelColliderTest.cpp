// Wheel colliders on a box body over a flat floor, on the manual clock: the suspension
// carries the body, motor torque drives it and spins the wheels, brakes stop it, steering
// turns it, and the tyres hold or lose the sideways slip by their grip.

#include <cmath>

#include <gtest/gtest.h>

#include "PhysicsTestWorld.h"
#include "platform/physics/WheelCollider.h"

namespace {

struct TestCar {
    Rigidbody* body = nullptr;
    WheelCollider* wheels[4] = {};  // FL, FR, RL, RR

    Vector3 position() const { return body->transform().position(); }
    float forwardSpeed() const { return Math::Dot(body->velocity(), body->transform().forward()); }
    void Motor(float torque) {
        for (WheelCollider* w : wheels) w->motorTorque = torque;
    }
    void Brake(float torque) {
        for (WheelCollider* w : wheels) w->brakeTorque = torque;
    }
    void Steer(float degrees) {
        wheels[0]->steerAngle = degrees;
        wheels[1]->steerAngle = degrees;
    }
};

// A 1200 kg box on four wheels of radius 0.35 m with 0.3 m of travel.
TestCar MakeCarIn(PhysicsTestWorld& w, const Vector3& at, float sidewaysStiffness = 1.0f) {
        TestCar car;
        car.body = w.Crate("Car", at, {1.8f, 0.5f, 4.0f}, 1200.0f);
        car.body->SetAngularDrag(0.5f);
        const Vector3 corners[4] = {{-0.8f, -0.1f, 1.4f}, {0.8f, -0.1f, 1.4f}, {-0.8f, -0.1f, -1.4f}, {0.8f, -0.1f, -1.4f}};
        for (int i = 0; i < 4; ++i) {
            GameObject* o = w.world.CreateObject("Wheel", &car.body->transform());
            o->transform().SetLocalPosition(corners[i]);
            auto* wheel = o->AddComponent<WheelCollider>();
            wheel->radius = 0.35f;
            wheel->suspensionDistance = 0.3f;
            wheel->sidewaysStiffness = sidewaysStiffness;
            car.wheels[i] = wheel;
        }
        return car;
}

class WheelColliders : public ::testing::Test {
protected:
    PhysicsTestWorld w;

    TestCar MakeCar(const Vector3& at) { return MakeCarIn(w, at); }

    void Seconds(float s) { w.Steps(static_cast<int>(s / 0.02f + 0.5f)); }
};

TEST_F(WheelColliders, TheSuspensionCarriesTheBodyAtRestWithItsLoadOnEachWheel) {
    w.Floor();
    TestCar car = MakeCar({0, 1.0f, 0});
    Seconds(3.0f);
    // 1200 kg on four springs of 35000 N/m: about 0.084 m of compression each.
    const float top = car.position().y - 0.1f;
    EXPECT_NEAR(top, 0.3f + 0.35f - 1200.0f * 9.81f / 4.0f / 35000.0f, 0.02f);
    EXPECT_LT(Math::Magnitude(car.body->velocity()), 0.05f);
    for (WheelCollider* wheel : car.wheels) {
        WheelHit hit;
        ASSERT_TRUE(wheel->GetGroundHit(hit));
        EXPECT_NEAR(hit.point.y, 0.0f, 0.01f);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
        EXPECT_NEAR(hit.force, 1200.0f * 9.81f / 4.0f, 150.0f);
        EXPECT_EQ(hit.collider->gameObject().name(), "Floor");
        EXPECT_NEAR(wheel->rpm(), 0.0f, 1.0f);
    }
    EXPECT_TRUE(car.body->IsSleeping()) << "a resting body on its wheels goes to sleep";
}

TEST_F(WheelColliders, AParkedBodyAsleepKeepsItsGroundUntilTheGroundGoesThenFalls) {
    // The car parks on a slab above the floor and goes to sleep there; the slab is then
    // destroyed, switched off or deactivated.
    enum class Gone { Destroyed, Disabled, Deactivated };
    for (Gone how : {Gone::Destroyed, Gone::Disabled, Gone::Deactivated}) {
        PhysicsTestWorld fresh;
        BoxCollider* slab = fresh.Box("Slab", {0, 0.5f, 0}, {10, 1, 10});
        fresh.Floor();
        TestCar car = MakeCarIn(fresh, {0, 2.0f, 0});
        fresh.Steps(150);
        ASSERT_TRUE(car.body->IsSleeping());
        const float parked = car.position().y;
        fresh.Steps(50);
        EXPECT_NEAR(car.position().y, parked, 1e-3f);
        WheelHit hit;
        ASSERT_TRUE(car.wheels[0]->GetGroundHit(hit));
        EXPECT_EQ(hit.collider, slab);
        switch (how) {
            case Gone::Destroyed: fresh.world.Destroy(&slab->gameObject()); break;
            case Gone::Disabled: slab->SetEnabled(false); break;
            case Gone::Deactivated: slab->gameObject().SetActive(false); break;
        }
        // The wheels find the floor a metre lower and carry the car there.
        fresh.Steps(150);
        EXPECT_NEAR(car.position().y, parked - 1.0f, 0.03f) << static_cast<int>(how);
        ASSERT_TRUE(car.wheels[0]->GetGroundHit(hit));
        EXPECT_EQ(hit.collider->gameObject().name(), "Floor") << static_cast<int>(how);
    }
}

TEST_F(WheelColliders, MotorTorqueDrivesAndSpinsTheWheelsBrakesStopAndSteeringTurns) {
    w.Floor();
    TestCar car = MakeCar({0, 1.0f, -60.0f});
    Seconds(1.0f);
    car.Motor(400.0f);  // 4 × 400 N·m at 0.35 m: about 4570 N, 3.8 m/s²
    Seconds(3.0f);
    const float speed = car.forwardSpeed();
    EXPECT_NEAR(speed, 3.8f * 3.0f, 2.0f);
    EXPECT_GT(car.position().z, -60.0f + 12.0f);
    EXPECT_NEAR(std::abs(car.position().x), 0.0f, 0.2f) << "straight ahead without steering";
    // Rolling without slip: rpm = v / (2πr) × 60.
    EXPECT_NEAR(car.wheels[2]->rpm(), speed / (2 * Math::Pi * 0.35f) * 60.0f, 15.0f);

    // Reverse torque backs the wheels off; the brake stops the car and it stays stopped.
    car.Motor(0.0f);
    car.Brake(1500.0f);
    Seconds(3.0f);
    EXPECT_LT(std::abs(car.forwardSpeed()), 0.1f);
    const Vector3 stopped = car.position();
    Seconds(1.0f);
    EXPECT_LT(Math::Distance(car.position(), stopped), 0.05f);

    // Full steering to the right while driving turns the heading right (towards +x).
    car.Brake(0.0f);
    car.Motor(300.0f);
    car.Steer(25.0f);
    const Vector3 heading0 = car.body->transform().forward();
    Seconds(3.0f);
    const Vector3 heading1 = car.body->transform().forward();
    EXPECT_GT(heading1.x - heading0.x, 0.3f);
    EXPECT_GT(car.position().x, stopped.x + 1.0f);
    EXPECT_GT(car.body->transform().up().y, 0.95f) << "the car stays on its wheels";
}

TEST_F(WheelColliders, SidewaysSlipIsReportedAndHeldByTheGripOrNot) {
    struct Case {
        float stiffness;
        bool holds;
    };
    for (const Case c : {Case{1.0f, true}, Case{0.0f, false}}) {
        SCOPED_TRACE(c.stiffness);
        PhysicsTestWorld local;  // a fresh world per case
        local.Floor();
        TestCar car = MakeCarIn(local, {0, 1.0f, 0}, c.stiffness);
        local.Steps(50);
        car.body->SetVelocity(car.body->transform().right() * 5.0f);
        local.Steps(1);
        WheelHit hit;
        ASSERT_TRUE(car.wheels[3]->GetGroundHit(hit));
        EXPECT_GT(hit.sidewaysSlip, 2.0f) << "sliding to the right";
        EXPECT_NEAR(Math::Dot(hit.sidewaysDir, car.body->transform().right()), 1.0f, 1e-3f);
        local.Steps(50);
        const float sideways = std::abs(Math::Dot(car.body->velocity(), car.body->transform().right()));
        if (c.holds) EXPECT_LT(sideways, 0.2f);
        else EXPECT_GT(sideways, 4.0f);
    }
}

TEST_F(WheelColliders, InTheAirMotorTorqueSpinsTheWheelAndTheBrakeStopsItWithoutReversing) {
    // A car high above nothing: no ground under any wheel.
    TestCar car = MakeCar({0, 50.0f, 0});
    car.body->SetUseGravity(false);
    car.Motor(100.0f);
    w.Steps(10);
    WheelHit hit;
    EXPECT_FALSE(car.wheels[0]->GetGroundHit(hit));
    EXPECT_FALSE(car.wheels[0]->isGrounded());
    const float spinning = car.wheels[0]->rpm();
    EXPECT_GT(spinning, 100.0f);
    car.Motor(0.0f);
    car.Brake(5000.0f);
    w.Steps(10);
    EXPECT_EQ(car.wheels[0]->rpm(), 0.0f);
}

TEST_F(WheelColliders, NonFiniteInputsDriveNothingAndAWheelWithoutABodyOnlyFindsTheGround) {
    w.Floor();
    TestCar car = MakeCar({0, 1.0f, 0});
    Seconds(1.0f);
    const Vector3 before = car.position();
    car.Motor(std::nanf(""));
    car.Steer(INFINITY);
    Seconds(1.0f);
    EXPECT_TRUE(Math::IsFinite(car.position()));
    EXPECT_LT(Math::Distance(car.position(), before), 0.05f);

    GameObject* loose = w.Object("Loose", {5, 0.5f, 5});
    auto* wheel = loose->AddComponent<WheelCollider>();
    w.Steps(1);
    WheelHit hit;
    ASSERT_TRUE(wheel->GetGroundHit(hit));
    EXPECT_NEAR(hit.point.y, 0.0f, 0.01f);
    EXPECT_EQ(wheel->attachedRigidbody(), nullptr);
}

}  // namespace
