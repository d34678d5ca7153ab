// The levels in data/: they load cleanly and hold what the match code looks for.
#include <gtest/gtest.h>

#include "platform/render/Camera.h"
#include "platform/render/Terrain.h"
#include "platform/scene/World.h"
#include "support/LogCapture.h"

namespace {

// The counts are minimums, so trees and markers can be added to the level freely. Heights are
// compared with the terrain's own samples, so reshaping the ground does not break the test as long
// as the markers follow it.
TEST(LevelLayout, TheIslandHasItsMarkersOnDryLand) {
    World world;
    LogCapture log;
    ASSERT_TRUE(world.LoadScene("island"));
    EXPECT_EQ(log.Count(LogKind::Error), 0) << (log.Entries().empty() ? "" : log.Entries().front().text);
    ASSERT_NE(world.Find("CentreOfBattle"), nullptr);
    ASSERT_NE(Camera::Main(world), nullptr);

    auto* terrain = world.FindObjectOfType<Terrain>();
    ASSERT_NE(terrain, nullptr);
    ASSERT_NE(terrain->Data(), nullptr);
    EXPECT_GE(terrain->Size.x, 1000.0f);
    EXPECT_GE(terrain->Trees.size(), 300u);
    for (int p = 0; p < static_cast<int>(terrain->TreePrototypes.size()); ++p)
        EXPECT_NE(terrain->PrototypeObject(p), nullptr) << "prototype " << p;
    // A coastline: the terrain's corners are under the sea (y 0), the battle's centre is not.
    const Vector3 origin = terrain->transform().position();
    // One unit in from the origin on both axes keeps the sample inside the terrain instead of on
    // its edge.
    EXPECT_LT(terrain->SampleHeight(origin + Vector3(1, 0, 1)), -2.0f);
    EXPECT_GT(terrain->SampleHeight(world.Find("CentreOfBattle")->transform().position()), 1.0f);

    const auto spawns = world.FindGameObjectsWithTag("SpawnPoint");
    const auto loot = world.FindGameObjectsWithTag("LootSpot");
    EXPECT_GE(spawns.size(), 16u);
    EXPECT_GE(loot.size(), 40u);
    // The list holds pointers, so neither vector is copied.
    for (const auto* group : {&spawns, &loot}) {
        for (GameObject* marker : *group) {
            const Vector3 p = marker->transform().position();
            const float ground = terrain->SampleHeight(p);
            EXPECT_GT(ground, 0.5f) << marker->name() << " is in the sea";
            // Together the two limits allow a small sink and some height: over ground at 3.0 a
            // marker may stand from 2.95 up to just under 11.0.
            EXPECT_GE(p.y, ground - 0.05f) << marker->name() << " is under the ground";
            EXPECT_LT(p.y, ground + 8.0f) << marker->name() << " floats";
        }
    }
}

// The first two results of the tag search are taken as the team bases, so the order of that search
// matters as much as the positions. More spawn points may follow them.
TEST(LevelLayout, TheArenaHasOneSpawnPointPerTeamFirst) {
    World world;
    LogCapture log;
    ASSERT_TRUE(world.LoadScene("arena"));
    EXPECT_EQ(log.Count(LogKind::Error), 0) << (log.Entries().empty() ? "" : log.Entries().front().text);
    const auto spawns = world.FindGameObjectsWithTag("SpawnPoint");
    // This stops the test on failure because entries 0 and 1 are read next.
    ASSERT_GE(spawns.size(), 2u);
    // Team 1 spawns at spawn point 0, team 2 at spawn point 1: west and east bases.
    EXPECT_LT(spawns[0]->transform().position().x, -20.0f);
    EXPECT_GT(spawns[1]->transform().position().x, 20.0f);
    EXPECT_FALSE(world.FindGameObjectsWithTag("LootSpot").empty());
    EXPECT_NE(Camera::Main(world), nullptr);
}

}  // namespace
