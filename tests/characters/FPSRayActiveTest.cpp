// Hit-scan shots, the melee overlap and the interaction rays, in a small physics world.

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "CombatFixture.h"
#include "characters/FPSRayActive.h"

namespace {

// Fires each kind of ray and overlap at boxes that record what they receive, then checks who was
// hit, how often and with which package. Shooter builds the character and leaves its hitbox in
// `own`, so a test can also check that the shooter was spared. Tests that need several separate
// layouts create a local World under a WorldScope, which makes it current in place of the
// fixture's world. Boxes must exist before the shot, and their records add up until a test clears
// them.
class Rays : public ::testing::Test {
protected:
    World world;
    void SetUp() override { world.MakeCurrent(); }

    // A player character at the origin facing +Z: root tagged "Player", a hitbox child, and the
    // ray component on the root or on a child ("Hands").
    FPSRayActive* Shooter(World& w, bool onChild = false, const Vector3& hitboxAt = Vector3(0, 0, 0)) {
        GameObject* root = w.CreateObject("Shooter");
        root->SetTag("Player");
        // Tagged "Untagged" on purpose: bullets pass "Player" boxes anyway, so only the check on
        // the shooter's own hierarchy can spare this one.
        own = MakeBox(w, "OwnHitbox", hitboxAt, Vector3(1, 1, 0.5f), "Untagged", false, &root->transform());
        GameObject* holder = onChild ? w.CreateObject("Hands", &root->transform()) : root;
        return holder->AddComponent<FPSRayActive>();
    }

    // Each Shooter call overwrites this. It points into the world given to that call, so read it
    // only while that world lives.
    HitRecorder* own = nullptr;
};

// Keeps the order of arrival, so comparing two lists also compares the order in which the pellets
// hit.
std::vector<Vector3> Directions(const HitRecorder& r) {
    std::vector<Vector3> out;
    for (const DamagePackage& p : r.hits) out.push_back(p.Direction);
    return out;
}

TEST_F(Rays, SeededPelletsAreTheSameOnTwoPeers) {
    // Two machines replaying one shot: the same seed gives the same pellets, bit for bit.
    std::vector<Vector3> peerDirections[2];
    for (auto& directions : peerDirections) {
        World peer;
        WorldScope scope(peer);
        FPSRayActive* rays = Shooter(peer);
        HitRecorder* wall = MakeBox(peer, "Wall", Vector3(0, 0, 10), Vector3(40, 40, 1));
        // After origin and aim come 8 pellets, spread 40, seed 17, damage 12, range 100, hitmax 1,
        // ID 3 and team 2.
        EXPECT_TRUE(rays->ShootRay(Vector3(0), Vector3(0, 0, 1), 8, 40, 17, 12, 100.0f, 1, 3, 2));
        // No pellet can miss: a spread of 40 thousandths moves it only about 0.4 m over 10 m, and
        // the wall reaches 20 m to each side.
        ASSERT_EQ(wall->hits.size(), 8u);
        directions = Directions(*wall);
        EXPECT_EQ(wall->hits[0].Damage, 12);
        EXPECT_EQ(wall->hits[0].ID, 3);
        EXPECT_EQ(wall->hits[0].Team, 2);
        EXPECT_EQ(wall->hits[0].DamageType, 0);
        // The wall is 1 m thick around z = 10, so its near face is at 9.5.
        EXPECT_NEAR(wall->hits[0].Position.z, 9.5f, 1e-3f);
        EXPECT_LT(Math::Distance(wall->hits[0].Normal, Vector3(0, 0, -1)), 1e-4f);
    }
    EXPECT_EQ(peerDirections[0], peerDirections[1]);
    EXPECT_NE(peerDirections[0][0], peerDirections[0][1]) << "spread sends the pellets apart";
}

TEST_F(Rays, PelletOffsetsFollowTheSeededDrawsAndSeedZeroMeansNoSpread) {
    FPSRayActive* rays = Shooter(world);
    HitRecorder* wall = MakeBox(world, "Wall", Vector3(0, 0, 10), Vector3(40, 40, 1));
    // Seed 42 draws 13, -29, -30, then 1, -27, -19 in [-40, 40): thousandths added to the aim.
    rays->ShootRay(Vector3(0), Vector3(0, 0, 1), 2, 40, 42, 1, 100.0f, 1, 0, 0);
    ASSERT_EQ(wall->hits.size(), 2u);
    const float k = FPSRayActive::kSpreadStep;
    // Each pellet uses three draws in the order x, y, z, and the sum is not normalised: the first
    // pellet goes along about (0.013, -0.029, 0.97). The comparison is exact, so the expected
    // value is worked out in floats from the same step.
    EXPECT_EQ(wall->hits[0].Direction, Vector3(13 * k, -29 * k, 1.0f + -30 * k));
    EXPECT_EQ(wall->hits[1].Direction, Vector3(1 * k, -27 * k, 1.0f + -19 * k));

    // Records add up across shots, so the first two hits must go before the next eight are
    // counted.
    wall->hits.clear();
    // The spread is still 40 here; the zero seed alone keeps all eight pellets on the aim.
    rays->ShootRay(Vector3(0), Vector3(0, 0, 1), 8, 40, 0, 1, 100.0f, 1, 0, 0);
    ASSERT_EQ(wall->hits.size(), 8u);
    for (const DamagePackage& p : wall->hits) EXPECT_EQ(p.Direction, Vector3(0, 0, 1));
}

// One row of the table below. `layout` and `expectedHits` run in parallel, so both need one entry
// per box: the check indexes `expectedHits` by box number.
struct PenetrationCase {
    const char* name;
    // How many boxes one bullet may hit before it stops. With 2 and three untagged walls, the
    // first two record a hit and the third none.
    std::uint8_t hitmax;
    std::vector<std::pair<const char*, bool>> layout;  // (tag, trigger) at z = 3, 6, 9, ...
    std::vector<int> expectedHits;
};

TEST(RayPenetration, HitmaxTagsAndTriggersDecideWhatABulletReaches) {
    const PenetrationCase cases[] = {
        {"hitmax 1 stops at the crate", 1, {{"Untagged", false}, {"Untagged", false}}, {1, 0}},
        {"a Finish wall stops a piercing bullet", 3, {{"Finish", false}, {"Untagged", false}}, {1, 0}},
        {"untagged walls are passed until hitmax", 3, {{"Untagged", false}, {"Untagged", false}, {"Untagged", false}}, {1, 1, 1}},
        {"hitmax 2 of three", 2, {{"Untagged", false}, {"Untagged", false}, {"Untagged", false}}, {1, 1, 0}},
        {"a Player is passed without using hitmax", 1, {{"Player", false}, {"Untagged", false}}, {0, 1}},
        {"a touch zone never stops a bullet", 1, {{"Untagged", true}, {"Untagged", false}}, {0, 1}},
    };
    for (const PenetrationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world per row, so boxes from an earlier row cannot stand in the way.
        World w;
        WorldScope scope(w);
        auto* rays = w.CreateObject("Shooter")->AddComponent<FPSRayActive>();
        std::vector<HitRecorder*> boxes;
        for (size_t i = 0; i < c.layout.size(); ++i)
            boxes.push_back(MakeBox(w, "Box" + std::to_string(i), Vector3(0, 0, 3.0f * (i + 1)), Vector3(2, 2, 0.5f),
                                    c.layout[i].first, c.layout[i].second));
        // One pellet without spread, so each box is hit at most once. The range of 50 is well
        // beyond the last box at z = 9, which leaves hitmax, tags and triggers to decide.
        rays->ShootRay(Vector3(0), Vector3(0, 0, 1), 1, 0, 0, 10, 50.0f, c.hitmax, 1, 0);
        for (size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(boxes[i]->hits.size(), size_t(c.expectedHits[i])) << "box " << i;
    }
}

TEST_F(Rays, AShotNeverHitsTheShootersOwnHierarchy) {
    for (bool onChild : {false, true}) {
        SCOPED_TRACE(onChild ? "ray component on a child" : "ray component on the root");
        World w;
        WorldScope scope(w);
        // The hitbox spans z 0.25 to 0.75, between the ray's start at -1 and the target. With
        // hitmax 1, counting it would leave nothing for the target. With the component on "Hands",
        // the hitbox is a sibling, so the check has to go up to the root.
        FPSRayActive* rays = Shooter(w, onChild, Vector3(0, 0, 0.5f));
        HitRecorder* target = MakeBox(w, "Target", Vector3(0, 0, 5), Vector3(1, 1, 1));
        // From behind the own hitbox, so the ray enters it.
        EXPECT_TRUE(rays->ShootRay(Vector3(0, 0, -1), Vector3(0, 0, 1), 1, 0, 0, 10, 50.0f, 1, 1, 0));
        EXPECT_TRUE(own->hits.empty());
        EXPECT_EQ(target->hits.size(), 1u) << "the own hitbox did not use up hitmax";
    }
}

TEST_F(Rays, UnusableDirectionsCastNothing) {
    FPSRayActive* rays = Shooter(world);
    HitRecorder* wall = MakeBox(world, "Wall", Vector3(0, 0, 10), Vector3(40, 40, 1));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(rays->ShootRay(Vector3(0), Vector3(0), 3, 0, 0, 10, 50.0f, 1, 1, 0));
    EXPECT_FALSE(rays->ShootRay(Vector3(0), Vector3(nan, 0, 1), 3, 40, 9, 10, 50.0f, 1, 1, 0));
    EXPECT_FALSE(rays->ShootRay(Vector3(0), Vector3(0, inf, 1), 3, 40, 9, 10, 50.0f, 1, 1, 0));
    // Here the aim is good and the range is NaN; that too must end in false and no hit.
    EXPECT_FALSE(rays->ShootRay(Vector3(0), Vector3(0, 0, 1), 3, 0, 0, 10, nan, 1, 1, 0));
    EXPECT_FALSE(rays->ShootRayOnce(Vector3(0), Vector3(0), 1, 0));
    // The centre lies inside the wall, so only the NaN radius can keep the overlap from finding
    // it.
    EXPECT_FALSE(rays->Overlap(Vector3(0, 0, 10), Vector3(0, 0, 1), 10, nan, 0.0f, 1, 0));
    // The wall's face is 1.5 m ahead, within the 3 m reach, so an empty `pickups` is due to the
    // zero direction and not to distance.
    rays->ActiveRay(Vector3(0, 0, 8), Vector3(0));
    EXPECT_TRUE(wall->hits.empty());
    EXPECT_TRUE(wall->pickups.empty());
}

TEST_F(Rays, TheOtherShotKinds) {
    FPSRayActive* rays = Shooter(world);
    HitRecorder* player = MakeBox(world, "OtherPlayer", Vector3(0, 0, 3), Vector3(1, 1, 0.5f), "Player");
    HitRecorder* wall = MakeBox(world, "Wall", Vector3(0, 0, 60), Vector3(40, 40, 1));

    // The "Player" box at z = 3 is passed without using up hitmax 1, so the shot reaches the wall
    // at 60.
    EXPECT_TRUE(rays->ShootRayTest(Vector3(0), Vector3(0, 0, 1), 1, 0, 0, 10, 100.0f, 1, 1, 0));
    EXPECT_EQ(wall->testHits.size(), 1u) << "the test shot only asks for the confirmation";
    EXPECT_TRUE(wall->hits.empty());

    // Unlike ShootRay, this one takes no hitmax and does not pass a "Player" box: both pellets end
    // there.
    EXPECT_TRUE(rays->ShootSingleRay(Vector3(0), Vector3(0, 0, 1), 2, 0, 0, 10, 100.0f, 1, 0));
    EXPECT_EQ(player->hits.size(), 2u) << "first hit per pellet, whatever its tag";
    EXPECT_TRUE(wall->hits.empty());

    // Starts at y = 2, above the player box, whose top is at 0.5. The call takes no damage
    // argument; the 50 checked below is its own fixed value.
    EXPECT_TRUE(rays->ShootRayOnce(Vector3(0, 2, 0), Vector3(0, 0, 1), 4, 1));
    ASSERT_EQ(wall->hits.size(), 1u);
    EXPECT_EQ(wall->hits[0].Damage, 50);
    EXPECT_EQ(wall->hits[0].ID, 4);
    EXPECT_FALSE(rays->ShootRayOnce(Vector3(0, 30, 0), Vector3(0, 0, 1), 4, 1)) << "the wall's top is out of reach";
}

TEST_F(Rays, MeleeOverlapHitsTheConeOnly) {
    FPSRayActive* rays = Shooter(world);
    // A point 2 m from the origin, turned from +Z towards +X by the given angle; negative angles
    // lie on the -X side.
    auto at = [](float degrees) {
        const float r = degrees * Math::Deg2Rad;
        return Vector3(2.0f * std::sin(r), 0, 2.0f * std::cos(r));
    };
    HitRecorder* inside = MakeBox(world, "At50", at(50), Vector3(0.2f, 0.2f, 0.2f));
    HitRecorder* outside = MakeBox(world, "At70", at(-70), Vector3(0.2f, 0.2f, 0.2f));
    HitRecorder* zone = MakeBox(world, "Zone", at(0), Vector3(0.2f, 0.2f, 0.2f), "Untagged", true);
    // Straight ahead but 4 m away, so only the 3 m radius rules it out.
    HitRecorder* far = MakeBox(world, "Far", Vector3(0, 0, 4), Vector3(0.2f, 0.2f, 0.2f));

    EXPECT_TRUE(rays->OverlapTest(Vector3(0), Vector3(0, 0, 1), 20, 3.0f, 0.5f, 1, 2));
    EXPECT_TRUE(inside->hits.empty()) << "the test delivers nothing";

    // The 0.5 is the smallest cosine allowed between the aim and the target, a cone of 60 degrees
    // to each side: cos 50° is about 0.64 and passes, cos 70° is about 0.34 and fails.
    EXPECT_TRUE(rays->Overlap(Vector3(0), Vector3(0, 0, 1), 20, 3.0f, 0.5f, 1, 2));
    ASSERT_EQ(inside->hits.size(), 1u);
    EXPECT_TRUE(outside->hits.empty());
    EXPECT_TRUE(zone->hits.empty()) << "trigger volumes are left out";
    EXPECT_TRUE(far->hits.empty());
    EXPECT_TRUE(own->hits.empty());
    const DamagePackage& p = inside->hits[0];
    // An overlap has no ray hit point, so the package carries the box's own position, the unit
    // vector from the centre towards it as the normal, and the aim as the direction.
    EXPECT_LT(Math::Distance(p.Position, at(50)), 1e-5f);
    EXPECT_LT(Math::Distance(p.Normal, Math::Normalized(at(50))), 1e-5f);
    EXPECT_EQ(p.Direction, Vector3(0, 0, 1));
    EXPECT_EQ(p.Damage, 20);
    EXPECT_EQ(p.Team, 2);

    EXPECT_FALSE(rays->OverlapTest(Vector3(0), Vector3(0, 0, -1), 20, 3.0f, 0.9f, 1, 2)) << "nothing behind";
}

TEST_F(Rays, InteractionRaysReachThreeMetresIncludingTouchZones) {
    FPSRayActive* rays = Shooter(world);
    HitRecorder* zone = MakeBox(world, "DoorZone", Vector3(0, 0, 1.5f), Vector3(1, 1, 0.2f), "Untagged", true);
    HitRecorder* near = MakeBox(world, "Pickup", Vector3(0, 0, 2.5f), Vector3(1, 1, 0.2f));
    HitRecorder* beyond = MakeBox(world, "Beyond", Vector3(0, 0, 4), Vector3(1, 1, 0.2f));

    // The three calls differ in what they deliver, not in reach: each must pass through the zone
    // to the pickup and leave one entry per box in its own record.
    rays->ActiveRay(Vector3(0), Vector3(0, 0, 1));
    rays->ActiveLocalRay(Vector3(0), Vector3(0, 0, 1));
    rays->CheckingRay(Vector3(0), Vector3(0, 0, 1));
    for (HitRecorder* r : {zone, near}) {
        ASSERT_EQ(r->pickups.size(), 1u) << r->name();
        EXPECT_EQ(r->pickups[0], &rays->gameObject()) << "the character is the argument";
        EXPECT_EQ(r->localPickups.size(), 1u);
        EXPECT_EQ(r->infos, 1);
    }
    EXPECT_TRUE(beyond->pickups.empty());
    EXPECT_EQ(beyond->infos, 0);

    HitRecorder* alone = nullptr;
    {
        World empty;
        WorldScope scope(empty);
        FPSRayActive* lonely = Shooter(empty);
        // The near face is at 3.4 m, just out of reach. The check stays inside this block because
        // the box belongs to the local world.
        alone = MakeBox(empty, "TooFar", Vector3(0, 0, 3.5f), Vector3(1, 1, 0.2f));
        lonely->ActiveRay(Vector3(0), Vector3(0, 0, 1));
        EXPECT_TRUE(alone->pickups.empty()) << "nothing within 3 m: nothing is sent";
    }
}

}  // namespace
