// The navigation mesh of the shipped island: built from its terrain, trees and houses when the
// level is first used, walkable from village to village and into a house through its door,
// and read back from the cache when the same level loads again.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/nav/NavMesh.h"
#include "platform/nav/NavigationWorld.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

namespace {

float PathLength(const std::vector<Vector3>& corners) {
    float d = 0;
    for (size_t i = 1; i < corners.size(); ++i) d += glm::distance(corners[i - 1], corners[i]);
    return d;
}

Vector3 OnMesh(NavMesh& mesh, const Vector3& p) {
    Vector3 out(0);
    EXPECT_TRUE(mesh.NearestPoint(p, {6, 10, 6}, out)) << p.x << " " << p.z;
    return out;
}

TEST(IslandNav, VillagesAreJoinedAndTheCacheIsReused) {
    // One folder per process: the suites of other build trees may run this test at the same time.
    const auto cache = std::filesystem::temp_directory_path() / ("korvo-island-nav-test-" + std::to_string(getpid()));
    std::filesystem::remove_all(cache);
    std::filesystem::create_directories(cache);
    std::uint64_t hash = 0;
    for (int load = 0; load < 2; ++load) {
        World island;
        WorldScope scope(island);
        ASSERT_TRUE(island.LoadScene("island"));
        NavigationWorld& nav = NavigationWorld::Of(island);
        nav.SetCacheDirectory(cache.string());
        NavMesh& mesh = nav.Mesh();
        ASSERT_TRUE(mesh.Valid());
        EXPECT_EQ(nav.LastLoadedFromCache(), load == 1);
        if (load == 0) hash = nav.LastHash();
        EXPECT_EQ(nav.LastHash(), hash);

        GameObject* harbour = island.Find("VillageHarbour");
        GameObject* hillside = island.Find("VillageHillside");
        ASSERT_TRUE(harbour && hillside);
        const Vector3 from = OnMesh(mesh, harbour->transform().position() + Vector3(0, 0, 8));
        const Vector3 to = OnMesh(mesh, hillside->transform().position() + Vector3(0, 0, 8));
        std::vector<Vector3> path;
        ASSERT_TRUE(mesh.FindPath(from, to, path));
        const float straight = glm::distance(from, to);
        EXPECT_GE(PathLength(path), straight * 0.99f);
        EXPECT_LT(PathLength(path), straight * 1.6f);
        for (const Vector3& c : path) EXPECT_GT(c.y, -1.0f) << "a path under the sea";

        // Into a house: its floor is on the mesh and joined to the street outside.
        GameObject* house = island.Find("VillageHarbour/House2");
        ASSERT_NE(house, nullptr);
        const Vector3 inside = OnMesh(mesh, house->transform().position() + Vector3(0, 0.2f, 0));
        EXPECT_LT(glm::distance(Vector3(inside.x, 0, inside.z),
                                Vector3(house->transform().position().x, 0, house->transform().position().z)),
                  1.5f);
        ASSERT_TRUE(mesh.FindPath(from, inside, path));
    }
    std::filesystem::remove_all(cache);
}

}  // namespace
