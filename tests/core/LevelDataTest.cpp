// The shipped levels load without a single error and are solid where they look solid: the
// island's ground and buildings stop rays, its markers are there; the arena has both bases.
#include <gtest/gtest.h>

#include "platform/physics/Physics.h"
#include "platform/physics/RaycastHit.h"
#include "platform/physics/TerrainCollider.h"
#include "platform/render/Terrain.h"
#include "platform/scene/World.h"
#include "support/LogCapture.h"

namespace {

TEST(LevelData, IslandLoadsCleanAndItsGroundIsSolid) {
    World world;
    LogCapture log;
    ASSERT_TRUE(world.LoadScene("island"));
    EXPECT_EQ(log.Count(LogKind::Error), 0) << (log.Entries().empty() ? "" : log.Entries().front().text);
    EXPECT_NE(world.Find("CentreOfBattle"), nullptr);
    EXPECT_GE(world.FindGameObjectsWithTag("SpawnPoint").size(), 10u);
    EXPECT_GE(world.FindGameObjectsWithTag("LootSpot").size(), 20u);

    auto* terrain = world.FindObjectOfType<Terrain>();
    auto* ground = world.FindObjectOfType<TerrainCollider>();
    ASSERT_NE(terrain, nullptr);
    ASSERT_NE(ground, nullptr);
    EXPECT_GT(ground->heightmapResolution, 2) << "the collider took the render terrain's height field";
    EXPECT_EQ(ground->TreeCount(), static_cast<int>(terrain->Trees.size()));

    // Straight down onto open ground away from the centre: the hit is where the picture is.
    for (Vector3 probe : {Vector3(-200, 400, 150), Vector3(120, 400, -260), Vector3(10, 400, 10)}) {
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(probe, Vector3(0, -1, 0), hit, 1000.0f)) << probe.x << "," << probe.z;
        if (hit.collider == ground) {
            EXPECT_NEAR(hit.point.y, terrain->SampleHeight(probe), 0.5f);
        }
    }
}

TEST(LevelData, ArenaLoadsCleanWithSolidCover) {
    World world;
    LogCapture log;
    ASSERT_TRUE(world.LoadScene("arena"));
    EXPECT_EQ(log.Count(LogKind::Error), 0) << (log.Entries().empty() ? "" : log.Entries().front().text);
    EXPECT_GE(world.FindGameObjectsWithTag("SpawnPoint").size(), 2u);
    // A level ray from a base across the arena meets cover or the far wall, and the floor holds.
    RaycastHit hit;
    EXPECT_TRUE(Physics::Raycast(Vector3(-30, 1.2f, 3), Vector3(1, 0, 0), hit, 200.0f));
    EXPECT_TRUE(Physics::Raycast(Vector3(-10, 5, 3), Vector3(0, -1, 0), hit, 20.0f));
    EXPECT_NEAR(hit.point.y, 0.1f, 0.05f);
}

}  // namespace
