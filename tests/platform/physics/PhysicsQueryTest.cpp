// Ray casts, all-hits casts, sphere overlaps and sweeps: what they hit, in which order, and
// what masks, triggers, the active flag and moves by code do to them.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PhysicsTestWorld.h"
#include "support/LogCapture.h"
#include "platform/physics/LayerMask.h"
#include "platform/physics/Physics.h"

namespace {

// Tolerance for ray results that can be worked out exactly; sweeps and some normals and terrain
// hits are compared with the wider 1e-2.
constexpr float kTol = 1e-3f;

// The Physics calls take no world argument, so they depend on the PhysicsTestWorld base having
// made its world current. gtest builds a new fixture for each test, which therefore starts with an
// empty scene.
class PhysicsQueries : public ::testing::Test, public PhysicsTestWorld {};

// Rays run along +Z from z = 0 to shapes centred at z = 10, so the distance is 10 minus the
// half-depth: 10 - 1 = 9 for the 2 m box and the 1 m sphere, 10 - 0.5 = 9.5 for the capsule's
// side. The capsule ray passes at y = 1, the top of the straight part (3 / 2 - 0.5), where the
// side is still at full radius.
TEST_F(PhysicsQueries, RayReportsPointNormalDistanceAndColliderOfEachShape) {
    BoxCollider* box = Box("Box", {0, 0, 10}, {2, 2, 2});
    SphereCollider* sphere = Sphere("Sphere", {10, 0, 10}, 1.0f);
    GameObject* capsuleObject = Object("Capsule", {20, 0, 10});
    auto* capsule = capsuleObject->AddComponent<CapsuleCollider>();
    capsule->SetRadius(0.5f);
    capsule->SetHeight(3.0f);

    struct Case {
        const char* name;
        Vector3 origin;
        Collider* expected;
        float distance;
    };
    const Case cases[] = {
        {"box face", {0, 0, 0}, box, 9.0f},
        {"box off-centre", {0.9f, 0.9f, 0}, box, 9.0f},
        {"sphere", {10, 0, 0}, sphere, 9.0f},
        {"capsule side", {20, 1.0f, 0}, capsule, 9.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(c.origin, Math::Forward, hit));
        EXPECT_EQ(hit.collider, c.expected);
        EXPECT_NEAR(hit.distance, c.distance, kTol);
        // Holds because the direction is the unit Z axis, so the distance travelled is the change
        // in z.
        EXPECT_NEAR(hit.point.z, c.origin.z + c.distance, kTol);
        EXPECT_NEAR(hit.normal.z, -1.0f, 1e-2f);
        EXPECT_EQ(hit.gameObject(), &c.expected->gameObject());
        // No object here has a Rigidbody, so the hit must give null and not a stand-alone body.
        EXPECT_EQ(hit.rigidbody(), nullptr);
    }
    // Down onto the capsule's upper cap.
    RaycastHit hit;
    // The height of 3 includes both caps, so the top lies at 3 / 2 = 1.5 and not at 1.5 + 0.5.
    ASSERT_TRUE(Physics::Raycast({20, 10, 10}, -Math::Up, hit));
    EXPECT_EQ(hit.collider, capsule);
    EXPECT_NEAR(hit.point.y, 1.5f, kTol);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
}

// The wall's near face is at z = 9, so limits of 8.9 and 9.1 lie just either side of it. Except
// for the infinite limit, the bad inputs must come back as a plain miss or an empty list.
TEST_F(PhysicsQueries, MaxDistanceAndUnusableRaysFindNothing) {
    Box("Wall", {0, 0, 10}, {2, 2, 2});
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Math::Forward, 8.9f));
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, Math::Forward, 9.1f));
    // If the limit were scaled by the direction's length, this ray would reach only 9.1 × 0.001 =
    // 0.0091 m and miss.
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, Math::Forward * 0.001f, 9.1f)) << "direction need not be unit length";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Vector3(0), 100.0f));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {nan, 0, 1}, 100.0f));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, inf}, 100.0f));
    EXPECT_FALSE(Physics::Raycast({nan, 0, 0}, Math::Forward, 100.0f));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Math::Forward, -1.0f));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Math::Forward, nan));
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, Math::Forward, inf)) << "infinite distance is cut, not refused";
    EXPECT_TRUE(Physics::RaycastAll({0, 0, 0}, Vector3(0)).empty());
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 10}, nan).empty());
    RaycastHit hit;
    EXPECT_FALSE(Physics::SphereCast({0, 0, 0}, 0.5f, Vector3(0), hit));
}

// Inner spans -1 to 1 around the ray's origin. Neither the single cast nor the all-hits cast may
// report it, not even at its exit face at z = 1, so a ray can start within a collider and still
// find what lies beyond.
TEST_F(PhysicsQueries, RayStartingInsideAColliderDoesNotSeeIt) {
    BoxCollider* inner = Box("Inner", {0, 0, 0}, {2, 2, 2});
    BoxCollider* outer = Box("Outer", {0, 0, 10}, {2, 2, 2});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Math::Forward, hit));
    EXPECT_EQ(hit.collider, outer);
    const auto& all = Physics::RaycastAll({0, 0, 0}, Math::Forward, 100.0f);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].collider, outer);
    (void)inner;
}

TEST_F(PhysicsQueries, AllHitsAreSortedNearestFirstWithOneHitPerCollider) {
    // Created far to near, so that creation order cannot pass for sorting.
    BoxCollider* far = Box("Far", {0, 0, 30}, {2, 2, 2});
    SphereCollider* middle = Sphere("Middle", {0, 0, 20}, 1.0f);
    BoxCollider* near = Box("Near", {0, 0, 10}, {2, 2, 2});
    // A closed mesh cube: the ray passes through two of its faces but reports it once.
    GameObject* meshObject = Object("Mesh", {0, 0, 15});
    auto* mesh = meshObject->AddComponent<MeshCollider>();
    // Eight corners and twelve triangles, two to a face, spanning z = 14 to 16 in the world. The
    // first triangle (0, 2, 1) has the edge cross product (0, 0, -4), which points out of the cube
    // and against the ray, in line with the normal expected below.
    mesh->SetMesh({{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
                  {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5});

    std::vector<RaycastHit> hits;
    ASSERT_EQ(Physics::RaycastAll({0, 0, 0}, Math::Forward, hits, 100.0f), 4);
    EXPECT_EQ(hits[0].collider, near);
    EXPECT_EQ(hits[1].collider, mesh);
    EXPECT_EQ(hits[2].collider, middle);
    EXPECT_EQ(hits[3].collider, far);
    // Near faces: 10 - 1, 15 - 1, 20 - 1 and 30 - 1.
    const float expected[] = {9, 14, 19, 29};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(hits[static_cast<size_t>(i)].distance, expected[i], kTol);
        EXPECT_NEAR(hits[static_cast<size_t>(i)].normal.z, -1.0f, 1e-2f);
    }
    // 16 m takes in the hits at 9 and 14 and leaves out those at 19 and 29. The vector still holds
    // four hits from the first cast, so a result of 2 counts this cast alone.
    EXPECT_EQ(Physics::RaycastAll({0, 0, 0}, Math::Forward, hits, 16.0f), 2) << "maximum distance";
    // The buffer's capacity is reused: a second cast does not grow it.
    const size_t capacity = hits.capacity();
    Physics::RaycastAll({0, 0, 0}, Math::Forward, hits, 100.0f);
    EXPECT_EQ(hits.capacity(), capacity);
}

// Three equal boxes in a row on layers 0, 8 and 31. A ray, an all-hits cast and an overlap are run
// with each mask, so the three kinds of query must filter alike.
TEST_F(PhysicsQueries, LayerMasksSelectLayersByBit) {
    BoxCollider* onDefault = Box("Default", {0, 0, 10}, {2, 2, 2}, 0);
    BoxCollider* onEight = Box("Eight", {0, 0, 20}, {2, 2, 2}, 8);
    BoxCollider* onThirtyOne = Box("ThirtyOne", {0, 0, 30}, {2, 2, 2}, 31);
    EXPECT_EQ(LayerMask::GetMask(8), 256);
    // Bits 0 and 8: 1 + 256.
    EXPECT_EQ(LayerMask::GetMask({0, 8}), 257);
    // Valid layers are 0 to 31. A number outside gives an empty mask, where a bare shift of an int
    // by 32 or by -1 would be undefined behaviour.
    EXPECT_EQ(LayerMask::GetMask(32), 0);
    EXPECT_EQ(LayerMask::GetMask(-1), 0);

    struct Case {
        int mask;
        // Null stands for a mask that selects nothing; the ray must then miss.
        Collider* first;
        size_t count;
    };
    // Layer 31 is the sign bit of the int mask, so its masks are negative and must still select.
    // ~GetMask(0) clears bit 0 alone, which leaves the boxes on layers 8 and 31, the nearer being
    // the one on 8.
    const Case cases[] = {
        {Physics::AllLayers, onDefault, 3},
        {LayerMask::GetMask(8), onEight, 1},
        {LayerMask::GetMask({8, 31}), onEight, 2},
        {LayerMask::GetMask(31), onThirtyOne, 1},
        {~LayerMask::GetMask(0), onEight, 2},
        {LayerMask::Nothing, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        RaycastHit hit;
        EXPECT_EQ(Physics::Raycast({0, 0, 0}, Math::Forward, hit, 100.0f, c.mask), c.first != nullptr);
        if (c.first) {
            EXPECT_EQ(hit.collider, c.first);
        }
        EXPECT_EQ(Physics::RaycastAll({0, 0, 0}, Math::Forward, 100.0f, c.mask).size(), c.count);
        // The sphere reaches from z = 8 to z = 32 and so touches the boxes at 10, 20 and 30, which
        // lets it share the expected count with the ray.
        EXPECT_EQ(Physics::OverlapSphere({0, 0, 20}, 12.0f, c.mask).size(), c.count);
    }
    // A layer change is seen at once.
    onDefault->gameObject().SetLayer(8);
    RaycastHit hit;
    // Two boxes are on layer 8 now; the one at z = 10 wins because it is nearer, with no step run
    // since the change.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Math::Forward, hit, 100.0f, LayerMask::GetMask(8)));
    EXPECT_EQ(hit.collider, onDefault);
}

// A trigger stands in front of a solid. Queries skip triggers by default and see them when passed
// QueryTriggerInteraction::Collide, so the first hit moves from the wall to the zone.
TEST_F(PhysicsQueries, TriggersAreLeftOutUnlessAskedFor) {
    BoxCollider* zone = Box("DoorZone", {0, 0, 10}, {2, 2, 2}, 0, true);
    BoxCollider* wall = Box("Wall", {0, 0, 20}, {2, 2, 2});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Math::Forward, hit));
    EXPECT_EQ(hit.collider, wall) << "a touch zone must not stop a shot";
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Math::Forward, hit, 100.0f, Physics::AllLayers, QueryTriggerInteraction::Collide));
    EXPECT_EQ(hit.collider, zone);
    EXPECT_EQ(Physics::RaycastAll({0, 0, 0}, Math::Forward).size(), 1u);
    EXPECT_EQ(Physics::RaycastAll({0, 0, 0}, Math::Forward, 100.0f, Physics::AllLayers, QueryTriggerInteraction::Collide).size(), 2u);
    // The sphere lies wholly inside the zone, so an empty result comes from the trigger rule and
    // not from a lack of reach. The next line finds the zone with the same sphere.
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 10}, 0.5f).empty());
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 10}, 0.5f, Physics::AllLayers, QueryTriggerInteraction::Collide).size(), 1u);
    // The swept sphere would meet the zone after 8.5 m and the wall after 18.5 m. A limit of 15 m
    // lies between them, so a hit could come only from the zone.
    EXPECT_FALSE(Physics::SphereCast({0, 0, 0}, 0.5f, Math::Forward, hit, 15.0f));
    // Turning the zone into a solid makes it block.
    zone->SetIsTrigger(false);
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Math::Forward, hit));
    EXPECT_EQ(hit.collider, zone);
}

// Each change of state is followed directly by a query, with no simulation step between. Each way
// out is also undone and checked again, so a later miss can't be left over from an earlier change.
TEST_F(PhysicsQueries, InactiveDisabledAndDestroyedCollidersAreNotHit) {
    BoxCollider* wall = Box("Wall", {0, 0, 10}, {2, 2, 2});
    wall->gameObject().SetActive(false);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Math::Forward));
    wall->gameObject().SetActive(true);
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, Math::Forward));
    wall->SetEnabled(false);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Math::Forward));
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 10}, 2.0f).empty());
    wall->SetEnabled(true);
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, Math::Forward));
    // A parent's deactivation takes its children out too.
    GameObject* parent = Object("Parent", {0, 0, 0});
    // The parent sits at the origin without rotation or scale, so the wall keeps its place in the
    // world.
    wall->transform().SetParent(&parent->transform());
    parent->SetActive(false);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Math::Forward));
    // Activated again first, so that the miss below is due to the destruction, which takes the
    // child wall along with its parent.
    parent->SetActive(true);
    world.Destroy(parent);
    world.FlushDestroyed();
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Math::Forward));
}

// No step is run anywhere in this test, so every new pose has to reach the queries by itself. The
// changes build on each other; altering one shifts the numbers of those after it.
TEST_F(PhysicsQueries, CollidersFollowTheirTransformsBeforeEveryQuery) {
    BoxCollider* wall = Box("Wall", {0, 0, 10}, {2, 2, 2});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Math::Forward, hit));
    wall->transform().SetPosition({0, 0, 5});
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Math::Forward, hit));
    // Centre at 5, half-depth 1: the face is at z = 4.
    EXPECT_NEAR(hit.distance, 4.0f, kTol);
    // Through the parent, rotation and scale.
    GameObject* parent = Object("Parent", {0, 0, 0});
    wall->transform().SetParent(&parent->transform());
    // The wall was at z = 5 when it was attached, so it is now at 10 + 5 = 15 with its face at 14.
    parent->transform().SetPosition({0, 0, 10});
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Math::Forward, hit));
    EXPECT_NEAR(hit.distance, 14.0f, kTol);
    // Scale stretches both the wall's local offset, 5 × 3 = 15, and its half-depth, 1 × 3 = 3,
    // which gives 10 + 15 - 3 = 22.
    parent->transform().SetLocalScale({1, 1, 3});
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Math::Forward, hit));
    EXPECT_NEAR(hit.distance, 10.0f + 15.0f - 3.0f, kTol);
    wall->SetCenter({0, 0, -1});  // local units: 3 m in the world
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Math::Forward, hit));
    // The centre moves from 25 back to 22, less the half-depth of 3.
    EXPECT_NEAR(hit.distance, 19.0f, kTol);
    // The quarter turn about the parent at z = 10 swings the box out to x = 12, clear of the ray
    // along x = 0.
    parent->transform().SetEulerAngles({0, 90, 0});
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Math::Forward, hit, 9.0f));
    // The box's local Z (3 m half-length, centre 3 m back) now runs along world X: x from 9 to 15.
    ASSERT_TRUE(Physics::Raycast({30, 0, 10}, -Math::Right, hit));
    EXPECT_NEAR(hit.point.x, 15.0f, kTol);
    EXPECT_TRUE(Physics::Raycast({12, 5, 10.9f}, -Math::Up, 10.0f)) << "1 m half-width along world Z";
    // The box spans z = 9 to 11 after the turn, so 10.9 is just over it and 11.1 just past its
    // edge.
    EXPECT_FALSE(Physics::Raycast({12, 5, 11.1f}, -Math::Up, 10.0f));
}

// Nearest points to the origin: A at 2.0, B at 3.4 - 1 = 2.4, the vehicle's box at 2.0 and the
// part's at about 2.02. A radius of 2.5 takes in all four and 1.9 none, while Far begins at 9.
TEST_F(PhysicsQueries, OverlapSphereFindsEachTouchingColliderOnce) {
    BoxCollider* a = Box("A", {3, 0, 0}, {2, 2, 2});
    SphereCollider* b = Sphere("B", {0, 0, 3.4f}, 1.0f);
    Box("Far", {10, 0, 0}, {2, 2, 2});
    GameObject* vehicle = Object("Vehicle", {-2.5f, 0, 0});
    vehicle->AddComponent<BoxCollider>()->SetSize({1, 1, 1});
    GameObject* part = Object("Part", {-2.5f, 0, 0.8f}, &vehicle->transform());
    part->AddComponent<BoxCollider>()->SetSize({1, 1, 1});
    // Makes the vehicle's box and the part's box one body, which must still yield two entries.
    vehicle->AddComponent<Rigidbody>()->SetUseGravity(false);

    std::vector<Collider*> found;
    Physics::OverlapSphere({0, 0, 0}, 2.5f, found);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_NE(std::find(found.begin(), found.end(), a), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), b), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), part->GetComponent<BoxCollider>()), found.end())
        << "each collider of a compound body is reported";
    // The vector holds four colliders on entry, so a size of 0 shows that a call replaces its
    // contents.
    Physics::OverlapSphere({0, 0, 0}, 1.9f, found);
    EXPECT_EQ(found.size(), 0u);
}

TEST_F(PhysicsQueries, SphereAndCapsuleCastsReportTheFirstContactOfTheMovingShape) {
    BoxCollider* wall = Box("Wall", {0, 0, 10}, {10, 10, 2});
    RaycastHit hit;
    ASSERT_TRUE(Physics::SphereCast({0, 0, 0}, 0.5f, Math::Forward, hit, 100.0f));
    EXPECT_EQ(hit.collider, wall);
    // The distance is how far the sphere's centre travels, 9 - 0.5 = 8.5, while the contact point
    // lies on the wall's face at z = 9.
    EXPECT_NEAR(hit.distance, 8.5f, 1e-2f);
    EXPECT_NEAR(hit.point.z, 9.0f, 1e-2f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-2f);
    // A sideways capsule from x = -3 to 3: its end reaches the wall's edge at x = 5 when shifted.
    ASSERT_TRUE(Physics::CapsuleCast({-3, 0, 0}, {3, 0, 0}, 0.5f, Math::Forward, hit, 100.0f));
    EXPECT_NEAR(hit.distance, 8.5f, 1e-2f);
    // The two points are the centres of the end spheres. This capsule begins at 6 - 0.5 = 5.5,
    // beyond the wall's edge at 5; the next one begins at 4.1 and overlaps it.
    EXPECT_FALSE(Physics::CapsuleCast({6, 0, 0}, {9, 0, 0}, 0.5f, Math::Forward, hit, 100.0f));
    EXPECT_TRUE(Physics::CapsuleCast({4.6f, 0, 0}, {9, 0, 0}, 0.5f, Math::Forward, hit, 100.0f));
}

TEST_F(PhysicsQueries, TerrainHeightsTreesAndTreeRemoval) {
    // The object's position is the terrain's lowest corner, so a size of 100 covers -50 to 50 in x
    // and z.
    GameObject* o = Object("Terrain", {-50, 0, -50});
    auto* terrain = o->AddComponent<TerrainCollider>();
    terrain->size = {100, 20, 100};
    // A ramp along X: height 0 at x = -50, 20 m at x = +50.
    std::vector<float> heights(3 * 3);
    // Samples are stored row by row along z with x running fastest. They are fractions of size.y:
    // 0, 0.5 and 1 become 0, 10 and 20 m.
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 3; ++x) heights[static_cast<size_t>(z * 3 + x)] = static_cast<float>(x) / 2.0f;
    terrain->treePrototypes = {TreePrototype{0.5f, 8.0f}};
    // Tree positions are fractions of the terrain's size: z of 0.5, 0.7 and 0.9 gives -50 + 50, 70
    // and 90, that is 0, 20 and 40.
    terrain->treeInstances = {TreeInstance{{0.5f, 0.5f, 0.5f}, 0}, TreeInstance{{0.5f, 0.5f, 0.7f}, 0},
                              TreeInstance{{0.5f, 0.5f, 0.9f}, 0}};
    terrain->SetHeights(3, heights);

    RaycastHit hit;
    // x = 25 is 75 m along the ramp, and 75 × 0.2 = 15 m high. A tree index of -1 marks a hit on
    // the ground itself.
    ASSERT_TRUE(Physics::Raycast({25, 100, -25}, -Math::Up, hit));
    EXPECT_EQ(hit.collider, terrain);
    EXPECT_EQ(hit.treeIndex, -1);
    EXPECT_NEAR(hit.point.y, 15.0f, 1e-2f);
    EXPECT_NEAR(terrain->SampleHeight({25, 0, -25}), 15.0f, 1e-3f);
    // The ramp rises 20 m over 100 m, a slope of 0.2, so the normal leans by atan(0.2) from the
    // vertical.
    EXPECT_NEAR(hit.normal.y, std::cos(std::atan(0.2f)), 1e-3f);

    // Trees stand at x = 0 (height 10) at z = 0, 20, 40 of the terrain.
    EXPECT_EQ(terrain->TreeWorldPosition(1), Vector3(0, 10, 20));
    std::vector<RaycastHit> hits;
    // At x = 0 the ground is at 10 m and the trees reach 18 m. A ray at y = 12 therefore passes
    // over the ground and meets trunks alone, from z = -49 at 49 - 0.5 = 48.5, then 68.5 and 88.5.
    ASSERT_EQ(Physics::RaycastAll({0, 12, -49}, Math::Forward, hits, 100.0f), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(hits[static_cast<size_t>(i)].collider, terrain);
        EXPECT_EQ(hits[static_cast<size_t>(i)].treeIndex, i);
        EXPECT_NEAR(hits[static_cast<size_t>(i)].distance, 49.0f + 20.0f * static_cast<float>(i) - 0.5f, 1e-2f);
    }
    EXPECT_FALSE(Physics::Raycast({0, 19, -49}, Math::Forward, 100.0f)) << "above the 8 m trees";

    EXPECT_TRUE(terrain->RemoveTreeInstance(1));
    // Two trees are left after the first removal, so index 2 is now past the end and is refused
    // like -1.
    EXPECT_FALSE(terrain->RemoveTreeInstance(2));
    EXPECT_FALSE(terrain->RemoveTreeInstance(-1));
    ASSERT_EQ(terrain->TreeCount(), 2);
    ASSERT_EQ(Physics::RaycastAll({0, 12, -49}, Math::Forward, hits, 100.0f), 2);
    EXPECT_EQ(hits[1].treeIndex, 1) << "the tree that was third is now index 1";
    // The old second hit was at 68.5, so 88.5 also shows that the vector was refilled.
    EXPECT_NEAR(hits[1].distance, 89.0f - 0.5f, 1e-2f);
    // The trees are parts of one compound: removing the first keeps the others' indices right.
    EXPECT_TRUE(terrain->RemoveTreeInstance(0));
    ASSERT_EQ(Physics::RaycastAll({0, 12, -49}, Math::Forward, hits, 100.0f), 1);
    EXPECT_EQ(hits[0].treeIndex, 0);
    EXPECT_NEAR(hits[0].distance, 89.0f - 0.5f, 1e-2f);
    ASSERT_TRUE(Physics::SphereCast({0, 12, -49}, 0.25f, Math::Forward, hit, 100.0f));
    EXPECT_EQ(hit.treeIndex, 0) << "sweeps name the tree too";
    // The tree's radius and the sphere's both shorten the path: 89 - 0.5 - 0.25 = 88.25.
    EXPECT_NEAR(hit.distance, 89.0f - 0.75f, 1e-2f);
    terrain->SetTreeInstances({});
    EXPECT_EQ(Physics::RaycastAll({0, 12, -49}, Math::Forward, hits, 100.0f), 0);
}

TEST_F(PhysicsQueries, BadShapeDataIsReportedAndSurvived) {
    LogCapture log;
    GameObject* o = Object("Mesh", {0, 0, 10});
    auto* mesh = o->AddComponent<MeshCollider>();
    // Three vertices, so index 7 is out of range and spoils its triangle, and the last 5 is left
    // without one. Those three indices and the leftover make the 4 in the message.
    mesh->SetMesh({{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 1, 7, 5});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Math::Forward, hit)) << "the good triangle stays";
    EXPECT_EQ(hit.collider, mesh);
    EXPECT_EQ(log.Count(LogKind::Error, "4 triangle indices are outside the vertex list"), 1);
    // With no vertices, no index can be valid. The earlier shape must go too, or the ray would
    // still hit the old triangle.
    mesh->SetMesh({}, {0, 1, 2});
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Math::Forward));
    EXPECT_EQ(log.Count(LogKind::Error, "no usable triangles"), 1);

    GameObject* t = Object("Terrain", {-5, -1, -5});
    auto* terrain = t->AddComponent<TerrainCollider>();
    terrain->size = {10, 10, 10};
    terrain->treeInstances = {TreeInstance{{0.5f, 0, 0.5f}, 3}};
    // Resolution 1 is below the minimum and is raised to 2, which needs 2 × 2 = 4 samples where
    // two are given. The tree also names prototype 3 while the list of prototypes was left unset.
    terrain->SetHeights(1, {0.5f, std::numeric_limits<float>::quiet_NaN()});
    RaycastHit hit2;
    // The ray lands 1 m in along x and z. On the flat triangle from the 0.5 corner to its two
    // neighbours at 0, the height drops by 0.05 per metre on each axis: 0.5 - 0.05 - 0.05 = 0.4,
    // times 10 m is 4. A bilinear blend would give 4.05 and fail.
    ASSERT_TRUE(Physics::Raycast({-4, 50, -4}, -Math::Up, hit2)) << "a clamped field still collides";
    // Samples 0.5, NaN as 0 and two missing as 0; 1 m from the first corner the field is at 0.4.
    EXPECT_NEAR(hit2.point.y, -1.0f + 4.0f, 1e-3f);
    EXPECT_EQ(log.Count(LogKind::Error, "heightmapResolution must be 2 to"), 1);
    EXPECT_EQ(log.Count(LogKind::Error, "missing ones are 0"), 1);
    EXPECT_EQ(log.Count(LogKind::Error, "name a missing prototype"), 1);
}

}  // namespace
