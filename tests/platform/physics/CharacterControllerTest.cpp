// The capsule controller: ground, walls, ceilings, steps, slopes, what it ignores, its
// contact reports and flags, and its data fields.

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <random>
#include <vector>

#include "PhysicsTestWorld.h"
#include "platform/physics/BulletWorld.h"
#include "platform/physics/Physics.h"
#include "support/LogCapture.h"

namespace {

class HitLog : public Component {
public:
    std::vector<ControllerColliderHit> hits;
    std::function<void(const ControllerColliderHit&)> then;
    void OnControllerColliderHit(const ControllerColliderHit& hit) override {
        hits.push_back(hit);
        if (then) then(hit);
    }
};

class Controllers : public ::testing::Test, public PhysicsTestWorld {
protected:
    CharacterController* controller = nullptr;
    HitLog* log = nullptr;

    // The body shape the motor gives characters by default: 1.8 m tall, 0.3 m radius.
    CharacterController* Character(const Vector3& feet) {
        GameObject* o = Object("Hero", feet);
        controller = o->AddComponent<CharacterController>();
        controller->SetHeight(1.8f);
        controller->SetRadius(0.3f);
        controller->SetCenter({0, 0.9f, 0});
        log = o->AddComponent<HitLog>();
        return controller;
    }
    Vector3 Feet() const { return controller->transform().position(); }
    // Walks like a grounded character does: the step's offset plus a push down to hug the ground.
    void Walk(const Vector3& velocity, int steps) {
        for (int i = 0; i < steps; ++i) {
            const Vector3 o = velocity * 0.02f;
            controller->Move(o - Math::Up * std::max(controller->stepOffset, std::hypot(o.x, o.z)));
            world.Advance(0.02f);
        }
    }
    // A ramp rising along +Z at `degrees`, its top surface passing through (0, 0, zStart).
    BoxCollider* Ramp(float degrees, float zStart) {
        const float a = degrees * Math::Deg2Rad;
        // A 20 m long, 1 m thick slab turned about X; place its top face's lower edge line at zStart.
        const Vector3 along(0, std::sin(a), std::cos(a)), normal(0, std::cos(a), -std::sin(a));
        const Vector3 centre = Vector3(0, 0, zStart) + along * 10.0f - normal * 0.5f;
        BoxCollider* ramp = Box("Ramp", centre, {6, 1, 20});
        ramp->transform().SetEulerAngles({-degrees, 0, 0});
        return ramp;
    }
};

TEST_F(Controllers, StandsOnTheFloorKeepingItsSkinAndReportsTheContact) {
    BoxCollider* floor = Floor();
    Character({0, 1, 0});
    const CollisionFlags flags = controller->Move({0, -2, 0});
    EXPECT_EQ(flags, CollisionFlags::Below);
    EXPECT_TRUE(controller->isGrounded());
    EXPECT_NEAR(Feet().y, controller->skinWidth, 1e-3f);
    ASSERT_EQ(log->hits.size(), 1u);
    const ControllerColliderHit& hit = log->hits[0];
    EXPECT_EQ(hit.collider, floor);
    EXPECT_EQ(hit.controller, controller);
    EXPECT_EQ(hit.gameObject(), &floor->gameObject());
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
    EXPECT_EQ(hit.moveDirection, Vector3(0, -1, 0));
    EXPECT_NEAR(hit.moveLength, 1.0f - controller->skinWidth, 1e-3f);
    // Moving through air touches nothing.
    log->hits.clear();
    EXPECT_EQ(controller->Move({0, 0.5f, 0}), CollisionFlags::None);
    EXPECT_FALSE(controller->isGrounded());
    EXPECT_TRUE(log->hits.empty());
    EXPECT_NEAR(controller->velocity().y, 0.5f / 0.02f, 1e-2f) << "per step of the world's clock";
}

TEST_F(Controllers, WallsStopItAndItSlidesAlongThem) {
    Floor();
    Box("Wall", {0, 1, 3}, {10, 2, 1});  // face at z = 2.5
    Character({0, 0, 0});
    controller->Move({0, -1, 0});
    Walk({0, 0, 5}, 40);
    EXPECT_NEAR(Feet().z, 2.5f - 0.3f - controller->skinWidth, 5e-3f);
    EXPECT_TRUE(HasFlag(controller->collisionFlags(), CollisionFlags::Sides));
    EXPECT_TRUE(controller->isGrounded());
    EXPECT_NEAR(Feet().y, controller->skinWidth, 1e-3f);
    // At 45° into the wall the sideways part survives.
    const float x = Feet().x;
    Walk({2, 0, 2}, 25);
    EXPECT_NEAR(Feet().x - x, 2.0f * 0.5f, 0.02f);
    EXPECT_NEAR(Feet().z, 2.5f - 0.3f - controller->skinWidth, 5e-3f);
}

TEST_F(Controllers, ACeilingStopsUpwardMotionAndSetsAbove) {
    Floor();
    Box("Ceiling", {0, 2.7f, 0}, {4, 1, 4});  // underside at 2.2
    Character({0, 0, 0});
    controller->Move({0, -1, 0});
    const CollisionFlags flags = controller->Move({0, 1, 0});
    EXPECT_TRUE(HasFlag(flags, CollisionFlags::Above));
    EXPECT_NEAR(Feet().y, 2.2f - 1.8f - controller->skinWidth, 1e-3f);
    ASSERT_FALSE(log->hits.empty());
    EXPECT_NEAR(log->hits.back().normal.y, -1.0f, 1e-3f);
    // Walking under a ceiling lower than the step's lift is not a ceiling hit.
    controller->Move({0, -1, 0});
    Box("LowCeiling", {20, 2.37f, 0}, {4, 1, 4});  // underside at 1.87: 5 cm above the head
    controller->transform().SetPosition({20, 0, 0});
    controller->Move({0, -1, 0});
    Walk({1, 0, 0}, 20);
    EXPECT_FALSE(HasFlag(controller->collisionFlags(), CollisionFlags::Above));
    EXPECT_NEAR(Feet().x, 20.4f, 0.01f);
}

TEST_F(Controllers, ClimbsStepsUpToItsStepOffsetAndNoHigher) {
    struct Case {
        float height;
        bool climbs;
    };
    const Case cases[] = {{0.1f, true}, {0.25f, true}, {0.29f, true}, {0.35f, false}, {0.6f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        PhysicsTestWorld fresh;
        fresh.Floor();
        fresh.Box("Step", {0, c.height / 2, 3}, {4, c.height, 2});  // front face at z = 2
        GameObject* o = fresh.Object("Hero", {0, 0, 0.8f});
        auto* cc = o->AddComponent<CharacterController>();
        cc->SetHeight(1.8f);
        cc->SetRadius(0.3f);
        cc->SetCenter({0, 0.9f, 0});
        cc->Move({0, -1, 0});
        for (int i = 0; i < 80; ++i) {  // 1 m/s: slow steps are the hard case for edges
            cc->Move({0, -0.3f, 0.02f});
            fresh.world.Advance(0.02f);
        }
        const Vector3 feet = o->transform().position();
        if (c.climbs) {
            EXPECT_NEAR(feet.y, c.height + cc->skinWidth, 2e-3f);
            EXPECT_GT(feet.z, 2.0f);
        } else {
            EXPECT_NEAR(feet.y, cc->skinWidth, 2e-3f);
            EXPECT_LT(feet.z, 2.0f - 0.29f);
            EXPECT_TRUE(HasFlag(cc->collisionFlags(), CollisionFlags::Sides));
        }
        EXPECT_TRUE(cc->isGrounded());
        world.MakeCurrent();
    }
}

TEST_F(Controllers, ClimbsSlopesUpToItsSlopeLimit) {
    struct Case {
        float degrees, slopeLimit;
        bool climbs;
    };
    const Case cases[] = {{20, 45, true}, {40, 45, true}, {50, 45, false}, {60, 45, false}, {50, 55, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << " degrees, limit " << c.slopeLimit);
        world.Destroy(world.Find("Ramp"));
        world.Destroy(world.Find("Hero"));
        world.Destroy(world.Find("Floor"));
        Floor();
        Ramp(c.degrees, 1.0f);
        Character({0, 0, 0});
        controller->slopeLimit = c.slopeLimit;
        controller->Move({0, -1, 0});
        Walk({0, 0, 3}, 60);  // 3.6 m of walking
        const float rise = Feet().y;
        if (c.climbs) {
            EXPECT_GT(rise, 0.5f);
            EXPECT_NEAR(rise, (Feet().z - 1.0f) * std::tan(c.degrees * Math::Deg2Rad), 0.25f);
        } else {
            EXPECT_LT(rise, 0.35f) << "it may lift by at most a step";
            EXPECT_LT(Feet().z, 1.0f);
        }
    }
}

TEST_F(Controllers, WalksOverTerrainKeepingToItsSurface) {
    GameObject* o = Object("Terrain", {-50, 0, -50});
    auto* terrain = o->AddComponent<TerrainCollider>();
    terrain->size = {100, 10, 100};
    const int res = 65;
    std::vector<float> heights(static_cast<size_t>(res * res));
    for (int z = 0; z < res; ++z)
        for (int x = 0; x < res; ++x)
            heights[static_cast<size_t>(z * res + x)] = 0.5f + 0.3f * std::sin(static_cast<float>(x) * 0.3f) *
                                                                     std::cos(static_cast<float>(z) * 0.2f);
    terrain->SetHeights(res, heights);
    Character({0, terrain->SampleHeight({0, 0, 0}) + 0.5f, 0});
    controller->Move({0, -1, 0});
    for (int i = 0; i < 200; ++i) {
        Walk({2, 0, 1.5f}, 1);
        ASSERT_TRUE(controller->isGrounded()) << "step " << i;
        // On a slope the capsule rests on its rounded bottom, a little above the point below its axis.
        const float ground = terrain->SampleHeight(Feet());
        EXPECT_GT(Feet().y, ground - 1e-3f);
        EXPECT_LT(Feet().y, ground + 0.1f);
    }
    EXPECT_NEAR(Feet().x, 8.0f, 0.2f);
    EXPECT_NEAR(Feet().z, 6.0f, 0.2f);
}

// A move that starts where the last one ended leaves the terrain out of the push-out test; one
// that starts elsewhere (the character was placed there) or next to something that moved in
// meanwhile is still pushed out.
TEST_F(Controllers, IsPushedOutOfTerrainItWasPlacedInAndOfWhatMovedIntoIt) {
    GameObject* o = Object("Terrain", {-50, 0, -50});
    auto* terrain = o->AddComponent<TerrainCollider>();
    terrain->size = {100, 4, 100};
    terrain->SetHeights(2, {0.5f, 0.5f, 0.5f, 0.5f});  // flat at y = 2
    Character({0, 2.5f, 0});
    controller->Move({0, -1, 0});
    ASSERT_NEAR(Feet().y, 2.02f, 1e-3f);

    // Placed 10 cm into the ground, a move on the spot lifts it out.
    controller->transform().SetPosition({0, 1.9f, 0});
    controller->Move({0.01f, 0, 0});
    EXPECT_NEAR(Feet().y, 2.0f, 0.03f);
    Walk({1, 0, 0}, 5);
    EXPECT_NEAR(Feet().y, 2.02f, 2e-3f);

    // A crate pushed into it between two moves pushes it aside.
    const Vector3 at = Feet();
    Box("Crate", at + Vector3(0.5f, 0.9f, 0), {0.6f, 0.6f, 0.6f});
    controller->Move({0, -0.05f, 0});
    EXPECT_LT(Feet().x, at.x - 0.05f) << "out of the crate it was left overlapping";
}

// The controller's sweep skips height-field triangles outside the swept box; it must find the
// same first contact as Bullet's own sweep, which tests them all.
TEST_F(Controllers, TerrainSweepsFindWhatBulletsOwnSweepFinds) {
    GameObject* o = Object("Terrain", {-20, 0, -20});
    auto* terrain = o->AddComponent<TerrainCollider>();
    terrain->size = {40, 6, 40};
    const int res = 41;
    std::vector<float> heights(static_cast<size_t>(res * res));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (float& h : heights) h = unit(random);  // rough: a metre-sized grid of random heights
    terrain->SetHeights(res, heights);
    GameObject* nobody = Object("Nobody", {0, 100, 0});
    const ColliderRecord& self = *nobody->AddComponent<CharacterController>()->Record();
    BulletWorld& bullet = physics().bullet();
    const btCapsuleShape capsule(0.3f, 1.2f);
    for (auto mode : {BulletWorld::TerrainSweeps::ConvexCast, BulletWorld::TerrainSweeps::ClosedForm}) {
        bullet.terrainSweeps = mode;
        const bool closedForm = mode == BulletWorld::TerrainSweeps::ClosedForm;
        int hits = 0;
        for (int i = 0; i < 300; ++i) {
            const Vector3 from(unit(random) * 30 - 15, 8.0f + unit(random) * 2, unit(random) * 30 - 15);
            const Vector3 to = from + Vector3(unit(random) * 6 - 3, -9.0f, unit(random) * 6 - 3);
            RaycastHit hit;
            const bool ours = bullet.SweepCapsule(from, to, 0.3f, 1.8f, self, hit);
            btTransform a, b;
            a.setIdentity();
            b.setIdentity();
            a.setOrigin(btVector3(from.x, from.y, from.z));
            b.setOrigin(btVector3(to.x, to.y, to.z));
            btCollisionWorld::ClosestConvexResultCallback reference(a.getOrigin(), b.getOrigin());
            reference.m_collisionFilterGroup = -1;
            bullet.world().convexSweepTest(&capsule, a, b, reference);
            ASSERT_EQ(ours, reference.hasHit()) << i;
            if (!ours) continue;
            ++hits;
            // Bullet's cast stops within a millimetre of the surface, measured along its normal; the
            // controller's closed-form sweep gets to the surface itself.
            const btVector3& n = reference.m_hitNormalWorld;
            const float along = std::abs(Math::Dot(Vector3(n.x(), n.y(), n.z()), Math::Normalized(to - from)));
            EXPECT_LE(std::abs(hit.distance - reference.m_closestHitFraction * Math::Distance(from, to)) * along, 1.5e-3f) << i;
            // The culled convex cast is Bullet's own; the closed form gives the capsule's exact
            // normal, which on this spiky grid may lean away from the face Bullet reports at an
            // edge (by up to 15 degrees here; the island's ground agrees within 8).
            EXPECT_GT(Math::Dot(hit.normal, Vector3(n.x(), n.y(), n.z())), closedForm ? 0.95f : 0.99f) << i;
            EXPECT_LT(Math::Dot(hit.normal, Math::Normalized(to - from)), 0.0f) << i;
        }
        EXPECT_GT(hits, 250);
    }
}

TEST_F(Controllers, IgnoresItsOwnHitboxesAndAllTriggersButNotOtherCharacters) {
    Floor();
    Character({0, 0, 0});
    GameObject* chest = Object("Chest", {0, 1.2f, 0}, &controller->transform());
    chest->AddComponent<BoxCollider>()->SetSize({0.4f, 0.4f, 0.4f});
    Box("DoorZone", {0, 1, 2}, {4, 2, 1}, 0, true);
    controller->Move({0, -1, 0});
    Walk({0, 0, 5}, 20);
    EXPECT_NEAR(Feet().z, 2.0f, 0.01f) << "neither the chest box nor the door zone blocks";
    for (auto& hit : log->hits) EXPECT_EQ(hit.collider->gameObject().name(), "Floor");
    // Rays still hit the hitbox, and the capsule around it first.
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 1.2f, 10}, -Math::Forward, hit));
    EXPECT_EQ(hit.collider, controller);
    std::vector<RaycastHit> hits;
    Physics::RaycastAll({0, 1.2f, 10}, -Math::Forward, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[1].collider, chest->GetComponent<BoxCollider>());

    GameObject* other = Object("Other", {0, 0, 4});
    auto* blocker = other->AddComponent<CharacterController>();
    blocker->SetRadius(0.3f);
    blocker->SetHeight(1.8f);
    blocker->SetCenter({0, 0.9f, 0});
    Walk({0, 0, 5}, 20);
    EXPECT_NEAR(Feet().z, 4.0f - 0.6f - controller->skinWidth, 0.01f);
}

TEST_F(Controllers, PushesItselfOutOfWhatItStartsIn) {
    Floor();
    Box("Crate", {0.5f, 0.5f, 0}, {1, 1, 1});  // reaches x = 0; the capsule spans -0.3..0.3
    Character({0, 0, 0});
    controller->Move({0, -0.1f, 0});
    EXPECT_LT(Feet().x, -0.29f);
    EXPECT_NEAR(Feet().y, 0.0f, controller->skinWidth + 1e-3f) << "pushed sideways, not into the floor";
}

TEST_F(Controllers, DisabledInactiveReentrantAndNonFiniteMovesDoNothing) {
    LogCapture capture;
    Floor();
    Character({0, 1, 0});
    controller->SetEnabled(false);
    EXPECT_EQ(controller->Move({0, -2, 0}), CollisionFlags::None);
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, -Math::Up, 3.5f)) << "a disabled capsule is not in the world";
    controller->SetEnabled(true);
    controller->gameObject().SetActive(false);
    EXPECT_EQ(controller->Move({0, -2, 0}), CollisionFlags::None);
    controller->gameObject().SetActive(true);
    EXPECT_EQ(Feet(), Vector3(0, 1, 0));
    EXPECT_EQ(controller->Move({0, std::nanf(""), 0}), CollisionFlags::None);
    EXPECT_EQ(Feet(), Vector3(0, 1, 0));
    EXPECT_EQ(capture.Count(LogKind::Error, "non-finite offset"), 1);

    int inner = 0;
    log->then = [&](const ControllerColliderHit&) { inner += controller->Move({0, 5, 0}) == CollisionFlags::None; };
    controller->Move({0, -2, 0});
    EXPECT_EQ(inner, 1);
    EXPECT_NEAR(Feet().y, controller->skinWidth, 1e-3f);
    EXPECT_EQ(capture.Count(LogKind::Error, "called from a contact callback"), 1);
}

TEST_F(Controllers, FieldsComeFromSceneData) {
    ASSERT_TRUE(world.LoadSceneFromText("test", R"({"objects": [
        {"name": "Ground", "position": [0, -0.5, 0],
         "components": [{"type": "BoxCollider", "size": [50, 1, 50]}]},
        {"name": "Zone", "position": [0, 1, 5], "layer": 4,
         "components": [{"type": "SphereCollider", "radius": 2, "isTrigger": true, "center": [0, 0, 1]}]},
        {"name": "Pole", "position": [5, 0, 0],
         "components": [{"type": "CapsuleCollider", "radius": 0.2, "height": 4, "direction": 1}]},
        {"name": "Hero", "position": [0, 3, 0],
         "components": [{"type": "CharacterController", "height": 1.6, "radius": 0.4, "center": [0, 0.8, 0],
                         "stepOffset": 0.2, "slopeLimit": 50, "skinWidth": 0.01}]}
    ]})"));
    auto* hero = world.Find("Hero")->GetComponent<CharacterController>();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->stepOffset, 0.2f);
    EXPECT_EQ(hero->slopeLimit, 50.0f);
    hero->Move({0, -5, 0});
    EXPECT_NEAR(hero->transform().position().y, 0.01f, 1e-3f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 1, -10}, Math::Forward, hit, 100.0f, LayerMask::GetMask(4), QueryTriggerInteraction::Collide));
    EXPECT_NEAR(hit.point.z, 4.0f, 1e-3f);
    ASSERT_TRUE(Physics::Raycast({5, 10, 0}, -Math::Up, hit));
    EXPECT_NEAR(hit.point.y, 2.0f, 1e-3f);
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, -Math::Up, hit));
    EXPECT_NEAR(hit.point.y, 0.01f + 1.6f, 1e-3f);
}

}  // namespace
