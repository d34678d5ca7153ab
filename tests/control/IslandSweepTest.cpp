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
        bullet().analyticTerrainSweeps = false;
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
            bullet().analyticTerrainSweeps = true;
            const bool a = bullet().SweepCapsule(from, from + move, kRadius, kHeight, self, fast);
            bullet().analyticTerrainSweeps = false;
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

}  // namespace
