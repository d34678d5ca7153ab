// The navigation mesh on a small built scene: a floor split by a wall with one door, a box to
// climb around, the crowd walking an agent through the door, and the cache file (reused when
// the scene is unchanged, rebuilt when a collider moves, refused when damaged).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/nav/NavCrowd.h"
#include "platform/nav/NavGeometry.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavigationWorld.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/scene/World.h"
#include "support/LogCapture.h"

namespace {

class NavScene : public ::testing::Test {
protected:
    World world;
    std::filesystem::path cache;
    LogCapture log;

    NavScene() {
        world.MakeCurrent();
        cache = std::filesystem::temp_directory_path() /
                ("korvo-nav-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(cache);
        std::filesystem::create_directories(cache);
        NavigationWorld::Of(world).SetCacheDirectory(cache.string());
    }
    ~NavScene() override { std::filesystem::remove_all(cache); }

    BoxCollider* Box(const std::string& name, const Vector3& position, const Vector3& size) {
        GameObject* o = world.CreateObject(name);
        o->transform().SetPosition(position);
        auto* box = o->AddComponent<BoxCollider>();
        box->SetSize(size);
        return box;
    }
    // A 40 m floor (top at y = 0) with a wall along x = 0 that has a 1.4 m door at z = 10.
    void Rooms() {
        Box("Floor", {0, -0.5f, 0}, {40, 1, 40});
        Box("WallSouth", {0, 1.5f, -5.35f}, {0.3f, 3, 29.3f});  // z from -20 to 9.3
        Box("WallNorth", {0, 1.5f, 15.35f}, {0.3f, 3, 9.3f});   // z from 10.7 to 20
    }
    NavigationWorld& nav() { return NavigationWorld::Of(world); }
};

float PathLength(const std::vector<Vector3>& corners) {
    float d = 0;
    for (size_t i = 1; i < corners.size(); ++i) d += glm::distance(corners[i - 1], corners[i]);
    return d;
}

TEST_F(NavScene, PathsGoThroughTheDoorAndAgentsWalkThem) {
    Rooms();
    // A character standing in a room is no ground: its capsule must not cut the floor.
    GameObject* hero = world.CreateObject("Hero");
    hero->transform().SetPosition({-5, 0, 0});
    hero->AddComponent<CharacterController>();
    ASSERT_TRUE(nav().Mesh().Valid());

    std::vector<Vector3> path;
    ASSERT_TRUE(nav().Mesh().FindPath({-5, 0, -10}, {5, 0, -10}, path));
    // Straight across is 10 m; through the door at z = 10 it is over 40 m.
    EXPECT_GT(PathLength(path), 40.0f);
    bool throughDoor = false;
    for (const Vector3& c : path) throughDoor = throughDoor || (std::abs(c.x) < 1.0f && c.z > 9.3f && c.z < 10.7f);
    EXPECT_TRUE(throughDoor);
    // Points on the wall's top or outside the floor are off the mesh.
    Vector3 p;
    EXPECT_FALSE(nav().Mesh().NearestPoint({60, 0, 0}, {2, 2, 2}, p));

    NavCrowd& crowd = nav().Crowd();
    const int a = crowd.AddAgent({-5, 0, -10}, 0.3f, 1.8f, 4.0f);
    const int b = crowd.AddAgent({-5, 0, -8}, 0.3f, 1.8f, 4.0f);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    crowd.SetAvoidancePriority(a, 90);
    crowd.SetAvoidancePriority(b, 10);
    ASSERT_TRUE(crowd.SetDestination(a, {5, 0, -10}));
    ASSERT_TRUE(crowd.SetDestination(b, {5, 0, -8}));
    for (int i = 0; i < 50; ++i) world.Advance(0.05f);
    EXPECT_GT(glm::length(crowd.DesiredVelocity(a)), 1.0f);
    EXPECT_LE(glm::length(crowd.Velocity(a)), 4.0f + 1e-3f);
    for (int i = 0; i < 600; ++i) world.Advance(0.05f);
    EXPECT_LT(glm::distance(crowd.Position(a), Vector3(5, 0, -10)), 0.5f);
    EXPECT_LT(glm::distance(crowd.Position(b), Vector3(5, 0, -8)), 0.5f);
    EXPECT_LT(crowd.RemainingDistance(a), 0.5f);

    // An agent moved by its own body is put back on the mesh where the body is.
    crowd.SetPosition(a, {-10, 0, 0});
    const Vector3 placed = crowd.Position(a);
    EXPECT_LT(glm::distance(Vector3(placed.x, 0, placed.z), Vector3(-10, 0, 0)), 0.05f);
    EXPECT_NEAR(placed.y, 0.0f, 0.3f);
    EXPECT_EQ(crowd.AgentCount(), 2);
    crowd.RemoveAgent(b);
    EXPECT_EQ(crowd.AgentCount(), 1);
    EXPECT_FALSE(crowd.SetDestination(b, {0, 0, 0}));
}

// An agent on a body that moves itself along the agent's desired velocity, as a character's
// motor does, with its goal set again every frame a little off (a chased target): the body
// goes through the door to the goal; lifted off the mesh the agent leaves the crowd, and the
// next goal set on the ground joins it again.
TEST_F(NavScene, AnAgentFollowsItsBodyThroughTheDoorAndLeavesTheMeshWithIt) {
    Rooms();
    GameObject* body = world.CreateObject("Body");
    body->transform().SetPosition({-5, 0, -10});
    auto* agent = body->AddComponent<NavMeshAgent>();
    agent->speed = 4.0f;
    const float dt = 0.05f;
    int frame = 0;
    for (; frame < 600; ++frame) {
        const float wobble = 0.3f * std::sin(static_cast<float>(frame));
        ASSERT_TRUE(agent->SetDestination({5 + wobble, 0, -10}));
        world.Advance(dt);
        const Vector3 v = agent->desiredVelocity();
        body->transform().SetPosition(body->transform().position() + Vector3(v.x, 0, v.z) * dt);
        if (glm::distance(body->transform().position(), Vector3(5, 0, -10)) < 0.8f) break;
    }
    EXPECT_LT(frame, 600) << "the body reached the goal through the door";
    EXPECT_GT(body->transform().position().x, 0.0f);
    EXPECT_TRUE(agent->OnMesh());

    body->transform().SetPosition({5, 6, -10});
    world.Advance(dt);
    EXPECT_FALSE(agent->OnMesh()) << "six metres up is off the mesh";
    EXPECT_EQ(agent->desiredVelocity(), Vector3(0));

    body->transform().SetPosition({5, 0, -10});
    EXPECT_TRUE(agent->SetDestination({5, 0, -15}));
    EXPECT_TRUE(agent->OnMesh());
    for (int i = 0; i < 10; ++i) world.Advance(dt);
    EXPECT_GT(glm::length(agent->desiredVelocity()), 1.0f) << "a new goal away from the old one is walked to";
}

TEST_F(NavScene, RandomPointsStayOnTheReachableSide) {
    Rooms();
    Box("Island", {30, -0.5f, 30}, {4, 1, 4});  // walkable but cut off
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 0.999f);
    for (int i = 0; i < 50; ++i) {
        Vector3 p;
        ASSERT_TRUE(nav().Mesh().RandomPointAround({-10, 0, -10}, 8.0f, [&] { return u(rng); }, p));
        EXPECT_LT(p.x, 0.0f);
        EXPECT_NEAR(p.y, 0.0f, 0.3f);
    }
    std::vector<Vector3> path;
    EXPECT_FALSE(nav().Mesh().FindPath({-10, 0, -10}, {30, 0, 30}, path));
}

TEST_F(NavScene, TheCacheIsReusedUntilTheGeometryChanges) {
    Rooms();
    ASSERT_TRUE(nav().Mesh().Valid());
    EXPECT_FALSE(nav().LastLoadedFromCache());
    const std::uint64_t first = nav().LastHash();
    ASSERT_TRUE(std::filesystem::exists(nav().CachePath(first)));
    const int polys = nav().Mesh().PolygonCount();

    nav().Invalidate();
    ASSERT_TRUE(nav().Mesh().Valid());
    EXPECT_TRUE(nav().LastLoadedFromCache());
    EXPECT_EQ(nav().LastHash(), first);
    EXPECT_EQ(nav().Mesh().PolygonCount(), polys);

    // Closing the door: a new hash, a fresh build, and no way through any more.
    Box("Door", {0, 1.5f, 10}, {0.3f, 3, 1.4f});
    nav().Invalidate();
    ASSERT_TRUE(nav().Mesh().Valid());
    EXPECT_FALSE(nav().LastLoadedFromCache());
    EXPECT_NE(nav().LastHash(), first);
    std::vector<Vector3> path;
    EXPECT_FALSE(nav().Mesh().FindPath({-5, 0, -10}, {5, 0, -10}, path));

    // A scene load marks the mesh out of date as well.
    const int generation = nav().Generation();
    nav().Crowd();
    ASSERT_TRUE(world.LoadSceneFromText("empty", R"({"objects": []})"));
    nav().Crowd();
    EXPECT_GT(nav().Generation(), generation);
    EXPECT_FALSE(nav().Mesh().Valid());
}

TEST_F(NavScene, ADamagedCacheIsRefusedAndRebuilt) {
    Rooms();
    ASSERT_TRUE(nav().Mesh().Valid());
    const std::string path = nav().CachePath(nav().LastHash());
    const auto size = std::filesystem::file_size(path);
    for (const auto cut : {size_t{3}, size_t{40}, static_cast<size_t>(size / 2)}) {
        std::filesystem::resize_file(path, cut);
        NavMesh loaded;
        EXPECT_FALSE(loaded.Load(path, nav().LastHash())) << cut;
        EXPECT_FALSE(loaded.Valid());
    }
    {  // a tile size far beyond the file
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << "garbage";
    }
    nav().Invalidate();
    ASSERT_TRUE(nav().Mesh().Valid());
    EXPECT_FALSE(nav().LastLoadedFromCache());
    NavMesh reread;
    EXPECT_TRUE(reread.Load(path, nav().LastHash()));
    EXPECT_FALSE(reread.Load(path, nav().LastHash() + 1));
}

TEST(NavGeometryTest, EmptyOrFlatGeometryBuildsNothing) {
    NavGeometry g;
    NavBuildSettings s;
    NavMesh m;
    EXPECT_FALSE(m.Build(g, s));
    // A wall alone has nothing to stand on.
    g.AddBox(Matrix4(1.0f), {0, 1.5f, 0}, {0.2f, 3, 10});
    EXPECT_FALSE(m.Build(g, s));
    s.cellSize = 0;
    EXPECT_FALSE(m.Build(g, s));
    EXPECT_FALSE(m.Valid());
}

}  // namespace
