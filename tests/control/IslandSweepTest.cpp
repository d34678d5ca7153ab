// Capsule sweeps on the shipped island: the closed-form height-field sweep the controller uses
// meets the same ground, walls and houses as Bullet's own convex cast, and a character walking
// through the village ends where it would with the convex cast.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "control/CharacterMotor.h"
#include "platform/physics/BulletWorld.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RaycastHit.h"
#include "platform/physics/TerrainCollider.h"
#include "platform/scene/World.h"

namespace {

constexpr float kRadius = 0.35f, kHeight = 1.8f, kSkin = 0.02f;

class IslandSweeps : public ::testing::Test {
protected:
    World world;
    CharacterController* nobody = nullptr;

    void SetUp() override {
        world.MakeCurrent();
        ASSERT_TRUE(world.LoadScene("island"));
        GameObject* o = world.CreateObject("Nobody");
        o->transform().SetPosition({0, 900, 0});
        nobody = o->AddComponent<CharacterController>();
        PhysicsWorld::Of(world).SyncTransforms();
    }
    BulletWorld& bullet() { return PhysicsWorld::Of(world).bullet(); }
    // Where a capsule let down at (x, z) stands, a skin above what it lands on (the full sweep).
    bool StandingCentre(float x, float z, Vector3& centre) {
        RaycastHit ray, hit;
        if (!Physics::Raycast({x, 400, z}, -Math::Up, ray, 800.0f)) return false;
        const Vector3 above = ray.point + Vector3(0, 0.5f * kHeight + 3, 0);
        bullet().terrainSweeps = BulletWorld::TerrainSweeps::ConvexCast;
        const bool landed = bullet().SweepCapsule(above, above - Math::Up * 10.0f, kRadius, kHeight, *nobody->Record(), hit);
        if (!landed || hit.distance < kSkin) return false;
        centre = above - Math::Up * (hit.distance - kSkin);
        return true;
    }
    // Places on open ground across the island and at the loot spots in and around its houses.
    std::vector<Vector3> Places() {
        std::vector<Vector3> places;
        for (float x = -450; x <= 450; x += 75)
            for (float z = -450; z <= 450; z += 75) places.push_back({x, 0, z});
        for (GameObject* spot : world.FindGameObjectsWithTag("LootSpot")) places.push_back(spot->transform().position());
        return places;
    }
};

// Both ways, at each place, for each move of a walker: a step down (ground follow), short and
// long moves sideways in eight directions, and a long move down a slope.
TEST_F(IslandSweeps, ClosedFormTerrainSweepsMeetWhatTheConvexCastMeets) {
    const ColliderRecord& self = *nobody->Record();
    std::vector<Vector3> moves{{0, -0.36f, 0}, {0, 0.3f, 0}};
    for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * Math::Pi / 4;
        for (float length : {0.1f, 1.5f}) moves.push_back(Vector3(std::cos(a), 0, std::sin(a)) * length);
        moves.push_back(Vector3(std::cos(a) * 2, -1.0f, std::sin(a) * 2));
    }
    int sweeps = 0, hits = 0, terrainHits = 0;
    for (const Vector3& place : Places()) {
        Vector3 from;
        if (!StandingCentre(place.x, place.z, from)) continue;
        for (const Vector3& move : moves) {
            RaycastHit fast, full;
            bullet().terrainSweeps = BulletWorld::TerrainSweeps::ClosedForm;
            const bool a = bullet().SweepCapsule(from, from + move, kRadius, kHeight, self, fast);
            bullet().terrainSweeps = BulletWorld::TerrainSweeps::ConvexCast;
            const bool b = bullet().SweepCapsule(from, from + move, kRadius, kHeight, self, full);
            ++sweeps;
            const std::string where = "at " + std::to_string(from.x) + "," + std::to_string(from.y) + "," +
                                      std::to_string(from.z) + " moving " + std::to_string(move.x) + "," +
                                      std::to_string(move.y) + "," + std::to_string(move.z);
            ASSERT_EQ(a, b) << where;
            if (!a) continue;
            ++hits;
            EXPECT_EQ(fast.collider, full.collider) << where;
            if (fast.collider != full.collider) continue;
            if (dynamic_cast<TerrainCollider*>(fast.collider)) ++terrainHits;
            // The convex cast stops within a millimetre of the surface, measured along its normal.
            const Vector3 dir = Math::Normalized(move);
            EXPECT_LE(std::abs(fast.distance - full.distance) * std::abs(Math::Dot(full.normal, dir)), 1.5e-3f) << where;
            EXPECT_GT(Math::Dot(fast.normal, full.normal), 0.99f)
                << where << " normals " << fast.normal.x << "," << fast.normal.y << "," << fast.normal.z << " and " << full.normal.x
                << "," << full.normal.y << "," << full.normal.z << " points " << fast.point.x << "," << fast.point.y << ","
                << fast.point.z << " and " << full.point.x << "," << full.point.y << "," << full.point.z << " distances "
                << fast.distance << " " << full.distance;
        }
    }
    EXPECT_GT(sweeps, 1000);
    EXPECT_GT(terrainHits, sweeps / 4) << "the table reaches the ground";
    EXPECT_GT(hits - terrainHits, 20) << "and the houses";
}

// A character walking through each village and over the hills around it, its motor driving
// the controller as in the game: the ground follow in closed form leaves it where the convex
// cast would, and so do all sweeps in closed form.
TEST_F(IslandSweeps, AWalkerThroughTheVillagesEndsWhereTheConvexCastTakesIt) {
    struct Walk {
        const char* village;
        Vector3 from;  // relative to the village
        Vector3 heading;
    };
    const Walk walks[] = {{"VillageCrossroads", {-30, 0, -5}, {1, 0, 0.2f}},
                          {"VillageHarbour", {-10, 0, 30}, {0.6f, 0, -1}},
                          {"VillageHillside", {25, 0, 25}, {-1, 0, -0.9f}}};
    auto walk = [&](const Walk& w, BulletWorld::TerrainSweeps mode) {
        bullet().terrainSweeps = mode;
        GameObject* village = world.Find(w.village);
        EXPECT_NE(village, nullptr) << w.village;
        if (!village) return Vector3(0);
        const Vector3 start = village->transform().position() + w.from;
        RaycastHit ground;
        EXPECT_TRUE(Physics::Raycast(start + Vector3(0, 300, 0), -Math::Up, ground, 600.0f));
        GameObject* o = world.CreateObject("Walker");
        o->transform().SetPosition(ground.point + Vector3(0, 0.05f, 0));
        auto* cc = o->AddComponent<CharacterController>();
        cc->SetRadius(kRadius);
        cc->SetHeight(kHeight);
        cc->SetCenter({0, 0.5f * kHeight, 0});
        auto* motor = o->AddComponent<CharacterMotor>();
        motor->inputMoveDirection = Math::Normalized(w.heading);
        for (int i = 0; i < 500; ++i) world.Advance(0.02f);  // 10 s
        const Vector3 end = o->transform().position();
        EXPECT_GT(Math::Distance(end, start), 15.0f) << w.village << ": it walked";
        world.Destroy(o);
        world.Advance(0.02f);
        return end;
    };
    for (const Walk& w : walks) {
        const Vector3 reference = walk(w, BulletWorld::TerrainSweeps::ConvexCast);
        for (auto mode : {BulletWorld::TerrainSweeps::ClosedFormVertical, BulletWorld::TerrainSweeps::ClosedForm})
            EXPECT_LT(Math::Distance(walk(w, mode), reference), 0.05f) << w.village << " mode " << static_cast<int>(mode);
    }
}

}  // namespace
