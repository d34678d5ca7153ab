// Rigid bodies: gravity and write-back, the four force modes, explosion force, kinematic
// bodies, compound shapes and teleports.

#include <gtest/gtest.h>

#include <cmath>

#include "PhysicsTestWorld.h"
#include "platform/physics/Physics.h"

namespace {

// Each test gets a new world, so bodies left by one cannot touch those of the next.
class Rigidbodies : public ::testing::Test, public PhysicsTestWorld {};

TEST_F(Rigidbodies, FallsUnderGravityWritesItsPoseBackAndComesToRestOnTheFloor) {
    Floor();
    Rigidbody* crate = Crate("Crate", {0, 10, 0}, {1, 1, 1});
    Steps(50);
    // One second of free fall without damping. The position check below expects 10 - 5.003 =
    // 4.997; the exact curve would give 5.095, so it fixes the way of integrating as well as the
    // gravity.
    EXPECT_NEAR(crate->velocity().y, -9.81f, 1e-3f);
    // Semi-implicit Euler at 0.02 s: 10 - g dt² (1 + 2 + ... + 50).
    EXPECT_NEAR(crate->transform().position().y, 10.0f - 9.81f * 0.0004f * 1275.0f, 1e-3f);
    Steps(150);
    // The floor's top is at 0, so a 1 m crate rests with its centre at 0.5 and its top at 1, where
    // the ray meets it.
    EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.02f);
    EXPECT_NEAR(crate->velocity().y, 0.0f, 0.05f);
    // A ray sees the body where it came to rest.
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, -Math::Up, hit));
    EXPECT_EQ(hit.rigidbody(), crate);
    EXPECT_NEAR(hit.point.y, 1.0f, 0.02f);
}

TEST_F(Rigidbodies, GravityIsAWorldSettingThatBodiesMayIgnore) {
    EXPECT_EQ(Physics::gravity(), Vector3(0, -9.81f, 0));
    Rigidbody* falling = Crate("Falling", {0, 100, 0}, {1, 1, 1});
    Rigidbody* floating = Crate("Floating", {5, 100, 0}, {1, 1, 1});
    floating->SetUseGravity(false);
    // Set after both bodies exist, so it must act on bodies already in the world: one second at
    // -20 gives -20 m/s.
    Physics::SetGravity({0, -20, 0});
    Steps(50);
    EXPECT_NEAR(falling->velocity().y, -20.0f, 1e-3f);
    EXPECT_EQ(floating->velocity(), Vector3(0));
    floating->SetUseGravity(true);
    // The floating body has stood still for 50 steps and must still start to fall once its gravity
    // is on.
    Steps(50);
    EXPECT_NEAR(floating->velocity().y, -20.0f, 1e-3f);
    Physics::SetGravity({0, std::nanf(""), 0});
    EXPECT_EQ(Physics::gravity(), Vector3(0, -20, 0)) << "a non-finite gravity is refused";
}

TEST_F(Rigidbodies, ForceModes) {
    struct Case {
        ForceMode mode;
        Vector3 force;
        // The first speed is read straight after AddForce, before any step. Impulse and
        // VelocityChange act at once, by 2 / 2 = 1 and by 2 without regard to mass; Force and
        // Acceleration wait for the step.
        float velocityAtOnce, velocityAfterStep;
    };
    // Mass 2, no gravity, one call, then two steps.
    const Case cases[] = {
        {ForceMode::Impulse, {2, 0, 0}, 1.0f, 1.0f},
        {ForceMode::VelocityChange, {2, 0, 0}, 2.0f, 2.0f},
        {ForceMode::Force, {100, 0, 0}, 0.0f, 1.0f},        // 100 N / 2 kg × 0.02 s
        {ForceMode::Acceleration, {50, 0, 0}, 0.0f, 1.0f},  // 50 m/s² × 0.02 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Rigidbody* rb = Crate("Body", {0, 50, 0}, {1, 1, 1}, 2.0f);
        rb->SetUseGravity(false);
        rb->AddForce(c.force, c.mode);
        EXPECT_NEAR(rb->velocity().x, c.velocityAtOnce, 1e-4f);
        // Two steps, not one: a force that stayed on would reach 2.0 instead of 1.0.
        Steps(2);
        EXPECT_NEAR(rb->velocity().x, c.velocityAfterStep, 1e-4f) << "a force acts for one step only";
        // The next case places its body on the same spot, so this one must be gone first.
        world.Destroy(&rb->gameObject());
        Steps(1);
    }
}

// The push fades linearly with distance over the radius: 1000 × (1 - 4.5 / 10) / 10 kg = 55 m/s. A
// radius of 4 doesn't reach the cube's face at x = 4.5, and a radius of 0 turns the fading off.
TEST_F(Rigidbodies, ExplosionForceFallsOffWithDistanceToTheNearestPointAndLifts) {
    struct Case {
        const char* name;
        Vector3 position;
        float radius, upwards;
        float expectedSpeed;
        bool lifted;
    };
    // A 1 m cube of 10 kg; impulse 1000 at the origin: nearest point 4.5 m away.
    const Case cases[] = {
        {"inside the radius", {5, 0, 0}, 10.0f, 0.0f, 1000.0f * (1.0f - 4.5f / 10.0f) / 10.0f, false},
        {"out of range", {5, 0, 0}, 4.0f, 0.0f, 0.0f, false},
        {"radius 0 is full force", {5, 0, 0}, 0.0f, 0.0f, 100.0f, false},
        {"upwards modifier", {5, 0, 0}, 10.0f, 3.0f, 55.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rigidbody* rb = Crate("Body", c.position, {1, 1, 1}, 10.0f);
        rb->SetUseGravity(false);
        rb->AddExplosionForce(1000.0f, {0, 0, 0}, c.radius, c.upwards, ForceMode::Impulse);
        const Vector3 v = rb->velocity();
        EXPECT_NEAR(Math::Magnitude(v), c.expectedSpeed, 0.05f);
        if (c.expectedSpeed > 0) {
            EXPECT_GT(v.x, 0.0f);
        }
        if (c.lifted) {
            // The upwards value tilts the direction only. The speed stays 55 because distance is
            // still measured from the true centre; from the lowered point, 5.41 m away, it would
            // be about 46.
            EXPECT_NEAR(v.y / v.x, 3.0f / 4.5f, 0.01f) << "pushed from 3 m below the explosion";
        } else {
            EXPECT_NEAR(v.y, 0.0f, 1e-4f);
        }
        world.Destroy(&rb->gameObject());
        Steps(1);
    }
    // Kinematic bodies are not pushed.
    Rigidbody* kinematic = Crate("Kinematic", {2, 0, 0}, {1, 1, 1});
    kinematic->SetIsKinematic(true);
    // The body is well within the radius, so a dynamic one would be thrown.
    kinematic->AddExplosionForce(1000.0f, {0, 0, 0}, 10.0f, 0.0f, ForceMode::Impulse);
    kinematic->AddForce({100, 0, 0}, ForceMode::VelocityChange);
    EXPECT_EQ(kinematic->velocity(), Vector3(0));
}

TEST_F(Rigidbodies, FrozenRotationAndNoGravity) {
    Rigidbody* spinning = Crate("Spinning", {0, 20, 0}, {1, 1, 1});
    Rigidbody* frozen = Crate("Frozen", {10, 20, 0}, {1, 1, 1});
    frozen->SetFreezeRotation(true);
    for (Rigidbody* rb : {spinning, frozen}) {
        rb->SetUseGravity(false);
        // The push acts 0.5 m to the side of the centre, so it gives spin as well as speed. Frozen
        // rotation must drop the spin and keep the full 10 / 1 kg = 10 m/s.
        rb->AddForceAtPosition({0, 10, 0}, rb->transform().position() + Vector3(0.5f, 0, 0), ForceMode::Impulse);
    }
    Steps(10);
    EXPECT_GT(Math::Magnitude(spinning->angularVelocity()), 1.0f);
    EXPECT_EQ(frozen->angularVelocity(), Vector3(0));
    EXPECT_NEAR(Math::Angle(frozen->transform().forward(), Math::Forward), 0.0f, 1e-3f);
    EXPECT_NEAR(frozen->velocity().y, 10.0f, 1e-3f) << "no gravity";
}

TEST_F(Rigidbodies, ShapeIsMadeOfTheBodysCollidersWithTheirCentreOfMass) {
    GameObject* body = Object("Dumbbell", {0, 10, 0});
    body->AddComponent<BoxCollider>();
    GameObject* end = Object("End", {2, 10, 0}, &body->transform());
    end->AddComponent<BoxCollider>();
    auto* rb = body->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    EXPECT_EQ(end->GetComponent<BoxCollider>()->attachedRigidbody(), rb);
    // Two equal boxes at x = 0 and x = 2 balance at 1. The body's own origin stays at 0.
    EXPECT_NEAR(rb->worldCenterOfMass().x, 1.0f, 1e-4f);
    // A push through the centre of mass moves both parts without turning them.
    rb->AddForceAtPosition({0, 0, 10}, rb->worldCenterOfMass(), ForceMode::VelocityChange);
    // 0.2 s at 10 m/s is 2 m, which is where the ray below looks for the child.
    Steps(10);
    EXPECT_NEAR(Math::Magnitude(rb->angularVelocity()), 0.0f, 1e-4f);
    EXPECT_NEAR(end->transform().position().z, 2.0f, 1e-3f);
    EXPECT_NEAR(end->transform().position().x, 2.0f, 1e-4f);
    // The child's collider moved with the body.
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({2, 20, 2}, -Math::Up, hit));
    EXPECT_EQ(hit.collider, end->GetComponent<BoxCollider>());
    // Without the body, the colliders are static again.
    world.Destroy(rb);
    // Only the Rigidbody component was destroyed. Both objects and their colliders stay where the
    // body had taken them, so the same ray hits again but reports no body.
    Steps(1);
    EXPECT_EQ(end->GetComponent<BoxCollider>()->attachedRigidbody(), nullptr);
    ASSERT_TRUE(Physics::Raycast({2, 20, 2}, -Math::Up, hit));
    EXPECT_EQ(hit.rigidbody(), nullptr);
}

TEST_F(Rigidbodies, MovingABodyByCodeTeleportsItAndKinematicBodiesPush) {
    Floor();
    Rigidbody* crate = Crate("Crate", {0, 0.5f, 0}, {1, 1, 1});
    Steps(5);
    crate->transform().SetPosition({20, 0.5f, 0});
    // 20 m within one 0.02 s step would be 1000 m/s if the move were taken as motion.
    Steps(1);
    EXPECT_NEAR(crate->transform().position().x, 20.0f, 1e-3f);
    EXPECT_NEAR(crate->velocity().x, 0.0f, 0.1f) << "a teleport, not a 1000 m/s move";

    // A kinematic pusher sweeps into the crate over a few steps and shoves it along +X.
    Rigidbody* pusher = Crate("Pusher", {18, 0.6f, 0}, {1, 1, 1});
    pusher->SetIsKinematic(true);
    // Each step moves the pusher 0.05 m, or 2.5 m/s. Its face starts at 18.5, reaches the crate's
    // side at 19.5 after 20 steps and ends at 20, so the crate's centre should finish near 20.5 or
    // beyond.
    for (int i = 0; i < 30; ++i) {
        pusher->MovePosition(pusher->transform().position() + Vector3(0.05f, 0, 0));
        Steps(1);
    }
    EXPECT_NEAR(pusher->transform().position().x, 19.5f, 1e-3f);
    EXPECT_GT(crate->transform().position().x, 20.3f);
    EXPECT_GT(crate->velocity().x, 0.5f);
}

TEST_F(Rigidbodies, DestroyedOrDeactivatedBodiesLeaveTheSimulation) {
    Floor();
    Rigidbody* crate = Crate("Crate", {0, 5, 0}, {1, 1, 1});
    Steps(5);
    crate->gameObject().SetActive(false);
    const float y = crate->transform().position().y;
    Steps(10);
    // Exact equality is meant: nothing may write to the pose of an inactive body.
    EXPECT_EQ(crate->transform().position().y, y);
    // The ray ends at y = 0.5, above the floor, so a hit could come only from the crate.
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, -Math::Up, 9.5f));
    crate->gameObject().SetActive(true);
    Steps(10);
    EXPECT_LT(crate->transform().position().y, y);
    world.Destroy(&crate->gameObject());
    Steps(2);
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, -Math::Up, 9.5f));
}

}  // namespace

namespace {

// A push through the middle of a box turns it only when its centre of mass lies elsewhere;
// moving the centre keeps the body where it is.
TEST(RigidbodyCenterOfMass, APushThroughTheMiddleTurnsTheBoxOnlyWhenItsCentreIsMoved) {
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved);
        // A world for each pass, so the second box starts from the same state and not beside the
        // first.
        PhysicsTestWorld w;
        Rigidbody* body = w.Crate("Box", {0, 10, 0}, {2, 2, 2}, 10.0f);
        body->SetUseGravity(false);
        w.Steps(1);
        // The centre is given relative to the body: 10 - 0.8 = 9.2 in the world, while the
        // transform must stay at 10.
        if (moved) body->SetCenterOfMass({0, -0.8f, 0});
        EXPECT_NEAR(body->transform().position().y, 10.0f, 1e-4f);
        EXPECT_NEAR(body->worldCenterOfMass().y, moved ? 9.2f : 10.0f, 1e-4f);
        // The line of push stays at y = 10. It passes through the default centre, but 0.8 m above
        // the moved one, which gives a turning impulse of 100 × 0.8 = 80.
        body->AddForceAtPosition({100, 0, 0}, {0, 10, 0}, ForceMode::Impulse);
        w.Steps(1);
        const float spin = Math::Magnitude(body->angularVelocity());
        if (moved) EXPECT_GT(spin, 0.5f);
        else EXPECT_LT(spin, 1e-4f);
    }
}

}  // namespace
