// The character motor on the manual clock in a small physics world: acceleration, release,
// slopes, jumps, the fall limit, the jump buffer, the ground test of machines that do not
// drive the character, body-state shapes, platforms, and its guards.

#include <gtest/gtest.h>

#include <cmath>

#include "control/CharacterMotor.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/LayerMask.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {

class MotorEvents : public Component {
public:
    int jumps = 0, lands = 0, falls = 0, external = 0;
    void OnJump() { ++jumps; }
    void OnLand() { ++lands; }
    void OnFall() { ++falls; }
    void OnExternalVelocity() { ++external; }
};

// Moves its object along `velocity` at every physics step (a lift, a ferry).
class PlatformMover : public Component {
public:
    Vector3 velocity{0};
    void FixedUpdate() override { transform().SetPosition(transform().position() + velocity * world().deltaTime()); }
};

}  // namespace

KORVO_COMPONENT(MotorEvents, Message("OnJump", &MotorEvents::OnJump), Message("OnLand", &MotorEvents::OnLand),
                Message("OnFall", &MotorEvents::OnFall), Message("OnExternalVelocity", &MotorEvents::OnExternalVelocity))

namespace {

constexpr float kDt = 0.02f;

class Motor : public ::testing::Test {
protected:
    World world;
    BoxCollider* floor = nullptr;
    CharacterController* cc = nullptr;
    CharacterMotor* motor = nullptr;
    MotorEvents* events = nullptr;

    void SetUp() override {
        world.MakeCurrent();
        floor = Box("Floor", {0, -0.5f, 0}, {400, 1, 400});
        motor = Character({0, 0, 0});
    }
    BoxCollider* Box(const std::string& name, const Vector3& position, const Vector3& size, int layer = 0) {
        GameObject* o = world.CreateObject(name);
        o->transform().SetPosition(position);
        o->SetLayer(layer);
        auto* box = o->AddComponent<BoxCollider>();
        box->SetSize(size);
        return box;
    }
    CharacterMotor* Character(const Vector3& feet) {
        GameObject* o = world.CreateObject("Player");
        o->transform().SetPosition(feet);
        cc = o->AddComponent<CharacterController>();
        auto* m = o->AddComponent<CharacterMotor>();
        events = o->AddComponent<MotorEvents>();
        return m;
    }
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) world.Advance(kDt);
    }
    Vector3 Feet() const { return motor->transform().position(); }
    float HorizontalSpeed() const { return std::hypot(motor->movement.velocity.x, motor->movement.velocity.z); }
};

TEST_F(Motor, FullInputFromRestAcceleratesTowardsFiveMetresPerSecond) {
    Step(5);  // stand: the first contacts give the ground normal
    ASSERT_TRUE(motor->grounded);
    ASSERT_NEAR(motor->groundNormal.y, 1.0f, 1e-4f);
    motor->inputMoveDirection = Math::Forward;
    // Half of the 5 m/s at once (a zero velocity has no direction), plus 30 m/s² × 0.02 s;
    // then 0.6 m/s more each step up to 5.
    const float expected[] = {3.1f, 3.7f, 4.3f, 4.9f, 5.0f, 5.0f};
    for (float v : expected) {
        Step();
        EXPECT_NEAR(motor->movement.velocity.z, v, 1e-3f);
        EXPECT_NEAR(motor->movement.velocity.x, 0.0f, 1e-4f);
        EXPECT_NEAR(motor->movement.velocity.y, 0.0f, 1e-3f);
    }
    EXPECT_TRUE(motor->grounded);
    EXPECT_NEAR(Feet().y, cc->skinWidth, 1e-3f);
    // The character's rotation turns its input: facing +X, "forward" in the world is still
    // what inputMoveDirection says.
    motor->transform().SetEulerAngles({0, 90, 0});
    motor->inputMoveDirection = Math::Right;
    Step(15);
    EXPECT_NEAR(motor->movement.velocity.x, 5.0f, 1e-3f);
    EXPECT_NEAR(motor->movement.velocity.z, 0.0f, 1e-3f);
}

TEST_F(Motor, ReleasingTheInputHalvesTheVelocityEachStepUntilItDiesOut) {
    Step(5);
    motor->inputMoveDirection = Math::Forward;
    Step(10);
    ASSERT_NEAR(motor->movement.velocity.z, 5.0f, 1e-3f);
    motor->inputMoveDirection = Vector3(0);
    // Halve, then the step's limited change against the old direction; below one step's
    // limit, each step gives minus half of the velocity.
    const float expected[] = {1.9f, 0.35f, -0.175f, 0.0875f, -0.04375f};
    for (float v : expected) {
        Step();
        EXPECT_NEAR(motor->movement.velocity.z, v, 1e-3f);
    }
}

TEST_F(Motor, ReversingFirstGoesHalfWayThenAddsTheLimitedChange) {
    Step(5);
    motor->inputMoveDirection = Math::Forward;
    Step(10);
    motor->inputMoveDirection = -Math::Forward;
    Step();
    // Midpoint of 5 and -5 is 0, plus the change limited to 0.6 computed from the old 5.
    EXPECT_NEAR(motor->movement.velocity.z, -0.6f, 1e-3f);
}

TEST_F(Motor, SlopeSpeedFactorIsHalfUpAFortyFiveDegreeSlope) {
    EXPECT_FLOAT_EQ(motor->slopeSpeedMultiplier.Evaluate(45.0f), 0.5f);
    EXPECT_FLOAT_EQ(motor->slopeSpeedMultiplier.Evaluate(-30.0f), 1.0f);
    EXPECT_FLOAT_EQ(motor->slopeSpeedMultiplier.Evaluate(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(motor->slopeSpeedMultiplier.Evaluate(90.0f), 0.0f);
    EXPECT_FLOAT_EQ(motor->slopeSpeedMultiplier.Evaluate(120.0f), 0.0f);
    EXPECT_NEAR(motor->slopeSpeedMultiplier.Evaluate(30.0f), 1.0f - (3.0f / 9.0f - 2.0f / 27.0f), 1e-6f);

    // A 45° ramp rising along +Z from z = 2 (walkable here: the limit is raised to 50°).
    const float a = 45.0f * Math::Deg2Rad;
    const Vector3 along(0, std::sin(a), std::cos(a)), normal(0, std::cos(a), -std::sin(a));
    BoxCollider* ramp = Box("Ramp", Vector3(0, 0, 2) + along * 15.0f - normal * 0.5f, {6, 1, 30});
    ramp->transform().SetEulerAngles({-45, 0, 0});
    cc->slopeLimit = 50.0f;
    Step(5);
    motor->inputMoveDirection = Math::Forward;
    Step(100);
    ASSERT_GT(Feet().y, 2.0f) << "the character climbed";
    EXPECT_NEAR(Math::Magnitude(motor->movement.velocity), 2.5f, 0.05f);
    EXPECT_NEAR(motor->movement.velocity.z, 2.5f * std::cos(a), 0.05f);
    EXPECT_TRUE(motor->grounded);
}

TEST_F(Motor, ATapJumpRisesAboutEightyCentimetresAndHoldingRisesHigher) {
    auto jumpHeight = [&](int holdSteps) {
        Step(10);
        const float ground = Feet().y;
        motor->inputJump = true;
        float top = ground;
        for (int i = 0; i < 150; ++i) {
            if (i == holdSteps) motor->inputJump = false;
            Step();
            top = std::max(top, Feet().y);
        }
        return top - ground;
    };
    const float tap = jumpHeight(1);
    EXPECT_NEAR(tap, 0.8f, 0.08f) << "5.66 m/s up under 20 m/s² of airborne gravity";
    EXPECT_EQ(events->jumps, 1);
    EXPECT_EQ(events->lands, 1);
    EXPECT_FALSE(motor->IsJumping());
    EXPECT_TRUE(motor->grounded);
    const float held = jumpHeight(100);
    EXPECT_GT(held, tap + 0.3f);
    EXPECT_EQ(events->jumps, 2) << "a control held through the landing does not jump again";
}

TEST_F(Motor, FallingNeverExceedsTwentyMetresPerSecond) {
    motor->transform().SetPosition({50, 200, 50});
    float fastest = 0;
    for (int i = 0; i < 150; ++i) {
        Step();
        fastest = std::min(fastest, motor->movement.velocity.y);
        EXPECT_GE(motor->movement.velocity.y, -20.0f - 1e-3f);
    }
    EXPECT_NEAR(fastest, -20.0f, 1e-3f);
    EXPECT_EQ(events->falls, 1);
    EXPECT_FALSE(motor->grounded);
}

TEST_F(Motor, AJumpPressedUpToTwoTenthsOfASecondBeforeLandingStartsOnLanding) {
    auto drop = [&] {
        motor->inputJump = false;
        motor->transform().SetPosition({0, 2, 0});
        motor->SetVelocitys(Vector3(0));
        events->jumps = events->lands = 0;
    };
    // A dry run finds the step of landing from a 2 m drop.
    drop();
    int landing = 0;
    for (int i = 0; i < 100 && !landing; ++i) {
        Step();
        if (events->lands == 1) landing = i;
    }
    ASSERT_GT(landing, 20);
    Step(10);

    struct Case {
        int pressedStepsBefore;
        bool jumps;
    };
    const Case cases[] = {{2, true}, {5, true}, {9, true}, {12, false}, {20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressedStepsBefore);
        drop();
        for (int i = 0; i <= landing; ++i) {
            if (i == landing - c.pressedStepsBefore) motor->inputJump = true;  // and held
            Step();
        }
        EXPECT_EQ(events->lands, 1);
        EXPECT_EQ(events->jumps, 0) << "not yet: the landing step itself";
        Step();
        EXPECT_EQ(events->jumps, c.jumps ? 1 : 0);
        EXPECT_EQ(motor->IsJumping(), c.jumps);
        if (!c.jumps) {
            // Released and pressed again, it jumps.
            motor->inputJump = false;
            Step();
            motor->inputJump = true;
            Step();
            EXPECT_EQ(events->jumps, 1);
        }
        motor->inputJump = false;
        Step(60);
    }
}

TEST_F(Motor, WithoutDrivingTheGroundIsTestedByOneRayOnLayerEightOnly) {
    motor->isEnabled = false;
    Step();
    EXPECT_FALSE(motor->grounded) << "the floor is on layer 0";
    floor->gameObject().SetLayer(8);
    Step();
    EXPECT_TRUE(motor->grounded);
    EXPECT_EQ(Feet(), Vector3(0)) << "the motor does not move a character it does not drive";
    // The ray reaches half the height plus the step offset below the capsule's centre.
    motor->transform().SetPosition({0, 0.29f, 0});
    Step();
    EXPECT_TRUE(motor->grounded);
    motor->transform().SetPosition({0, 0.35f, 0});
    Step();
    EXPECT_FALSE(motor->grounded);
    // Another layer index selects another layer.
    motor->transform().SetPosition({0, 0, 0});
    motor->layerMask = 9;
    Step();
    EXPECT_FALSE(motor->grounded);
    floor->gameObject().SetLayer(9);
    Step();
    EXPECT_TRUE(motor->grounded);
    // Standing on a part of itself does not count.
    floor->gameObject().SetLayer(0);
    GameObject* board = world.CreateObject("Board", &motor->transform());
    board->SetLayer(9);
    board->transform().SetLocalPosition({0, 0.1f, 0});
    board->AddComponent<BoxCollider>()->SetSize({1, 0.05f, 1});
    Step();
    EXPECT_FALSE(motor->grounded);
    // The body-state shape is still applied.
    motor->MotorPreset.push_back({{0, 0.5f, 0}, 1.0f, 0.3f, {0, 0.8f, 0}});
    motor->MovementIndex = 1;
    Step();
    EXPECT_EQ(cc->height, 1.0f);
}

TEST_F(Motor, BodyStatesShapeTheCapsule) {
    motor->MotorPreset = {MotorPreset{}, MotorPreset{{0, 0.6f, 0}, 1.2f, 0.35f, {0, 1.0f, 0}}};
    Step();
    EXPECT_EQ(cc->height, 1.8f);
    EXPECT_EQ(cc->center, Vector3(0, 0.9f, 0));
    EXPECT_EQ(cc->radius, 0.3f);
    motor->MovementIndex = 1;
    Step();
    EXPECT_EQ(cc->height, 1.2f);
    EXPECT_EQ(cc->center, Vector3(0, 0.6f, 0));
    EXPECT_EQ(cc->radius, 0.35f);
    motor->MovementIndex = 2;  // past the end: unchanged
    Step();
    EXPECT_EQ(cc->height, 1.2f);
    motor->MovementIndex = -1;
    Step();
    EXPECT_EQ(cc->height, 1.2f);
    EXPECT_TRUE(motor->grounded);
}

TEST_F(Motor, GroundTooSteepSlidesItDown) {
    const float a = 60.0f * Math::Deg2Rad;
    const Vector3 along(0, std::sin(a), std::cos(a)), normal(0, std::cos(a), -std::sin(a));
    BoxCollider* slope = Box("Slope", Vector3(0, 0, 0) + along * 10.0f - normal * 0.5f, {6, 1, 20});
    slope->transform().SetEulerAngles({-60, 0, 0});
    motor->transform().SetPosition({0, 7.6f, 4});  // just above the slope
    bool slid = false;
    for (int i = 0; i < 100; ++i) {
        Step();
        slid = slid || motor->IsSliding();
    }
    EXPECT_TRUE(slid);
    EXPECT_LT(Feet().z, 1.0f) << "it came down the slope";
    EXPECT_LT(Feet().y, 0.5f);
}

TEST_F(Motor, RidesAMovingPlatformAndKeepsItsVelocityWhenJumpingOff) {
    GameObject* ferry = world.CreateObject("Ferry");
    ferry->transform().SetPosition({0, 0.5f, 0});
    ferry->AddComponent<BoxCollider>()->SetSize({6, 1, 6});
    auto* mover = ferry->AddComponent<PlatformMover>();
    world.Destroy(&motor->gameObject());
    motor = Character({0, 1.1f, 0});
    Step(10);
    ASSERT_TRUE(motor->grounded);
    mover->velocity = {2, 0, 0};
    Step(50);
    EXPECT_NEAR(Feet().x, 2.0f, 0.1f) << "one second on a ferry at 2 m/s";
    EXPECT_NEAR(motor->movingPlatform.platformVelocity.x, 2.0f, 1e-3f);
    EXPECT_EQ(motor->movingPlatform.activePlatform.Get(), ferry);
    // Jumping off keeps the ferry's velocity in the air.
    mover->velocity = {0, 0, 0};
    mover->velocity = {2, 0, 0};
    const float x = Feet().x;
    motor->inputJump = true;
    Step();
    motor->inputJump = false;
    EXPECT_NEAR(motor->movement.frameVelocity.x, 2.0f, 1e-3f);
    Step(10);
    EXPECT_FALSE(motor->grounded);
    EXPECT_GT(Feet().x - x, 0.3f);
}

TEST_F(Motor, SpeedEllipseAndGuards) {
    struct Case {
        Vector3 direction;
        float expected;
    };
    const Case defaults[] = {{{0, 0, 1}, 5}, {{1, 0, 0}, 5}, {{0, 0, -1}, 5}, {{0.6f, 0, 0.8f}, 5}, {{0, 0, 0}, 0}, {{0, 1, 0}, 0}};
    for (const Case& c : defaults) EXPECT_NEAR(motor->MaxSpeedInDirection(c.direction), c.expected, 1e-5f);
    // Forward 8, sideways 4: an ellipse between them.
    motor->maxForwardSpeed = 8;
    motor->maxSidewaysSpeed = 4;
    EXPECT_NEAR(motor->MaxSpeedInDirection({0, 0, 2}), 8.0f, 1e-5f) << "the length of the input does not matter here";
    EXPECT_NEAR(motor->MaxSpeedInDirection({1, 0, 0}), 4.0f, 1e-5f);
    EXPECT_NEAR(motor->MaxSpeedInDirection({1, 0, 1}), 8 * 4 * std::sqrt(2.0f) / std::sqrt(64.0f + 16.0f), 1e-4f);
    // A boost scales every direction alike: the ellipse keeps its shape.
    motor->maxForwardSpeed = 5;
    motor->maxSidewaysSpeed = 5;
    motor->boostMults = 2;
    for (const Vector3& d : {Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(0, 0, -1), Vector3(0.6f, 0, 0.8f)})
        EXPECT_NEAR(motor->MaxSpeedInDirection(d), 10.0f, 1e-4f);
    motor->maxForwardSpeed = 8;
    motor->maxSidewaysSpeed = 4;
    EXPECT_NEAR(motor->MaxSpeedInDirection({0, 0, 1}), 16.0f, 1e-4f);
    EXPECT_NEAR(motor->MaxSpeedInDirection({1, 0, 0}), 8.0f, 1e-4f);
    EXPECT_NEAR(motor->MaxSpeedInDirection({1, 0, 1}), 2 * 8 * 4 * std::sqrt(2.0f) / std::sqrt(64.0f + 16.0f), 1e-4f);
    motor->maxForwardSpeed = 5;
    motor->maxSidewaysSpeed = 5;
    // No division by a zero maximum.
    motor->boostMults = 1;
    motor->maxSidewaysSpeed = 0;
    EXPECT_NEAR(motor->MaxSpeedInDirection({0, 0, 1}), 5.0f, 1e-5f);
    EXPECT_NEAR(motor->MaxSpeedInDirection({1, 0, 0}), 0.0f, 1e-5f);
    EXPECT_TRUE(std::isfinite(motor->MaxSpeedInDirection({1, 0, 1})));
    motor->maxSidewaysSpeed = 5;
    motor->maxBackwardsSpeed = 0;
    EXPECT_NEAR(motor->MaxSpeedInDirection({0, 0, -1}), 0.0f, 1e-5f);
    EXPECT_NEAR(motor->MaxSpeedInDirection({1, 0, 0}), 5.0f, 1e-5f);

    // Straight up: the arcsine sits at its domain's edge.
    motor->maxBackwardsSpeed = 5;
    motor->grounded = true;
    motor->inputMoveDirection = Math::Forward;
    motor->movement.velocity = {0, 7, 0};
    const Vector3 desired = motor->GetDesiredHorizontalVelocity();
    EXPECT_TRUE(Math::IsFinite(desired));
    EXPECT_NEAR(Math::Magnitude(desired), 0.0f, 1e-4f);

    // A zero ground normal counts as up: not too steep, and a jump goes straight up.
    motor->groundNormal = Vector3(0);
    EXPECT_FALSE(motor->TooSteep());
    EXPECT_FALSE(motor->IsSliding());
    EXPECT_EQ(CharacterMotor::AdjustGroundVelocityToNormal({0, 0, 3}, {0, 1, 0}), Vector3(0, 0, 3));
}

TEST_F(Motor, AJumpOnTheVeryFirstStepGoesStraightUp) {
    motor->inputJump = true;  // before any contact: the ground normal is still zero
    Step();
    EXPECT_EQ(events->jumps, 1);
    EXPECT_TRUE(Math::IsFinite(motor->jumping.jumpDir));
    EXPECT_NEAR(motor->jumping.jumpDir.y, 1.0f, 1e-6f);
    EXPECT_GT(motor->movement.velocity.y, 5.0f);
}

TEST_F(Motor, AStartOnTheVeryFirstStepMovesAsOnLevelGround) {
    motor->inputMoveDirection = Math::Forward;  // before any contact: the ground normal is still zero
    ASSERT_EQ(motor->groundNormal, Vector3(0));
    Step();
    // Half of the 5 m/s at once plus 30 m/s² × 0.02 s, as from rest on level ground.
    EXPECT_NEAR(motor->movement.velocity.z, 3.1f, 1e-3f);
    EXPECT_EQ(CharacterMotor::AdjustGroundVelocityToNormal({0, 0, 3}, Vector3(0)), Vector3(0, 0, 3));
}

TEST_F(Motor, OperationsForOtherParts) {
    Step(5);
    motor->inputMoveDirection = Math::Forward;
    motor->inputJump = true;
    motor->Reset();
    EXPECT_EQ(motor->GetDirection(), Vector3(0));
    EXPECT_FALSE(motor->inputJump);
    motor->SetVelocitys({0, 3, 4});
    EXPECT_FALSE(motor->grounded);
    EXPECT_EQ(motor->movement.velocity, Vector3(0, 3, 4));
    EXPECT_EQ(events->external, 1);
    Step(60);
    EXPECT_TRUE(motor->IsGrounded());
    // Without control the input is cleared at every step and no jump starts.
    motor->SetControllable(false);
    motor->inputMoveDirection = Math::Forward;
    motor->inputJump = true;
    Step(5);
    EXPECT_EQ(motor->inputMoveDirection, Vector3(0));
    EXPECT_EQ(events->jumps, 0);
    motor->SetControllable(true);
    // A disabled motor does nothing.
    motor->SetEnabled(false);
    motor->inputMoveDirection = Math::Forward;
    const Vector3 before = Feet();
    Step(5);
    EXPECT_EQ(Feet(), before);
    // A ceiling is reported.
    motor->SetEnabled(true);
    motor->inputMoveDirection = Vector3(0);
    Box("Ceiling", Feet() + Vector3(0, 2.5f, 0), {3, 1, 3});
    Step(5);
    motor->inputJump = true;
    bool touched = false;
    for (int i = 0; i < 20; ++i) {
        Step();
        touched = touched || motor->IsTouchingCeiling();
    }
    EXPECT_TRUE(touched);
}

TEST_F(Motor, FieldsComeFromSceneData) {
    ASSERT_TRUE(world.LoadSceneFromText("motor", R"({"objects": [
        {"name": "Bot", "components": [
            {"type": "CharacterController"},
            {"type": "CharacterMotor", "maxForwardSpeed": 7, "layerMask": 12, "MovementIndex": 1,
             "MotorPreset": [{"Height": 1.8}, {"Center": [0, 0.5, 0], "Height": 1.0, "Redius": 0.25, "FPSCamOffset": [0, 0.8, 0]}],
             "jumping": {"baseHeight": 1.0, "enabled": false},
             "movingPlatform": {"movementTransfer": "PermaLocked"},
             "sliding": {"slidingSpeed": 9},
             "slopeSpeedMultiplier": {"keys": [{"time": 90, "value": 0}, {"time": 0, "value": 1}]}}
        ]}
    ]})"));
    auto* bot = world.Find("Bot")->GetComponent<CharacterMotor>();
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(bot->maxForwardSpeed, 7.0f);
    EXPECT_EQ(bot->layerMask, 12);
    ASSERT_EQ(bot->MotorPreset.size(), 2u);
    EXPECT_EQ(bot->MotorPreset[1].Redius, 0.25f);
    EXPECT_EQ(bot->MotorPreset[1].FPSCamOffset, Vector3(0, 0.8f, 0));
    EXPECT_EQ(bot->jumping.baseHeight, 1.0f);
    EXPECT_FALSE(bot->jumping.enabled);
    EXPECT_EQ(bot->movingPlatform.movementTransfer, MovementTransferOnJump::PermaLocked);
    EXPECT_EQ(bot->sliding.slidingSpeed, 9.0f);
    EXPECT_FLOAT_EQ(bot->slopeSpeedMultiplier.Evaluate(45.0f), 0.5f) << "keys are used in time order";
    EXPECT_EQ(bot->controller.Get(), world.Find("Bot")->GetComponent<CharacterController>());
    Step();
    EXPECT_EQ(bot->controller->height, 1.0f);
}

}  // namespace

namespace {

TEST_F(Motor, ACharacterAtRestFallsWithinAFewStepsOnceItsGroundIsGone) {
    BoxCollider* crate = Box("Crate", {0, 0.5f, 0}, {2, 1, 2});
    world.Destroy(&motor->gameObject());
    motor = Character({0, 1.05f, 0});
    Step(25);
    ASSERT_TRUE(motor->grounded);
    const float standing = Feet().y;
    EXPECT_NEAR(standing, 1.0f, 0.1f);
    Step(25);
    EXPECT_EQ(Feet().y, standing) << "standing still stays exactly still";
    world.Destroy(&crate->gameObject());
    Step(8);
    EXPECT_FALSE(motor->grounded) << "the ground is missed within a few steps";
    EXPECT_LT(Feet().y, standing - 0.02f);
    Step(50);
    EXPECT_TRUE(motor->grounded);
    EXPECT_NEAR(Feet().y, 0.0f, 0.1f) << "down on the floor";
}

}  // namespace

namespace {

// A crate carried by code (a kinematic body, as cars and supply crates are on clients) slides
// into a character standing still: the character is pushed aside within a few steps.
TEST_F(Motor, ACharacterAtRestIsPushedAsideByAKinematicBodyMovingIntoIt) {
    Step(25);
    ASSERT_TRUE(motor->grounded);
    const Vector3 standing = Feet();
    GameObject* crate = world.CreateObject("Crate");
    crate->transform().SetPosition({2.0f, 0.9f, 0});
    crate->AddComponent<BoxCollider>()->SetSize({1, 1.8f, 1});
    auto* body = crate->AddComponent<Rigidbody>();
    body->SetIsKinematic(true);
    Step(10);
    for (int i = 0; i < 50; ++i) {
        body->MovePosition(crate->transform().position() - Vector3(0.04f, 0, 0));
        Step();
    }
    // The crate's near face ends at x = -0.5: the capsule (radius 0.3) is pushed beyond it.
    EXPECT_LT(Feet().x, crate->transform().position().x - 0.5f - 0.25f) << "pushed aside, from " << standing.x;
}

}  // namespace
