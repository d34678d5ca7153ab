// Projectiles, explosions and tracers.

#include <gtest/gtest.h>

#include "CombatFixture.h"
#include "characters/Explosion.h"
#include "characters/Projectile.h"
#include "characters/ProjectileMove.h"
#include "platform/physics/Rigidbody.h"

namespace {

// Sets off blasts, fuses and tracers in a small world stepped by hand, then reads what reached the
// surrounding boxes. SetUp makes the world current and adds the templates before a test creates
// anything. Explode only prepares an explosion; the damage and the push come with the next
// Advance, so boxes must be in place by then. The HitRecorder on each box keeps the packages it
// received, while Ref handles show whether an object has outlived its duration.
class Blast : public ::testing::Test {
protected:
    World world;
    void SetUp() override {
        world.MakeCurrent();
        AddCombatTemplates(world);
    }

    // The fields are set after AddComponent but still in time, because the explosion reads them
    // when it starts on the next frame. Force and Duration keep their defaults unless the test
    // changes them.
    Explosion* Explode(World& w, const Vector3& at, int owner = 4, std::uint8_t team = 2, bool ignoreTeam = false,
                       std::uint8_t damage = 10) {
        GameObject* o = w.CreateObject("Explosion");
        o->transform().SetPosition(at);
        auto* e = o->AddComponent<Explosion>();
        e->OwnerID = owner;
        e->OwnerTeam = team;
        e->IgnoreTeam = ignoreTeam;
        e->Damage = damage;
        e->Radius = 10.0f;
        return e;
    }
};

TEST_F(Blast, ASceneWallShieldsWhatLiesBehindIt) {
    // MakeBox takes full edge lengths, so this wall spans x 2.75 to 3.25 and y -1 to 3. The line
    // from the origin to the box at (6, 1, 0) crosses it at a height of about 0.46.
    HitRecorder* wall = MakeBox(world, "Wall", Vector3(3, 1, 0), Vector3(0.5f, 4, 4), "Scene");
    HitRecorder* behind = MakeBox(world, "Behind", Vector3(6, 1, 0), Vector3(0.5f, 0.5f, 0.5f));
    HitRecorder* open = MakeBox(world, "Open", Vector3(-4, 0, 0), Vector3(0.5f, 0.5f, 0.5f));
    // 15 m away, outside the 10 m radius that Explode sets, so distance alone keeps it from being
    // hit.
    HitRecorder* farAway = MakeBox(world, "Far", Vector3(0, 0, 15), Vector3(0.5f, 0.5f, 0.5f));
    Explode(world, Vector3(0));
    world.Advance(0.02f);  // the explosion acts when it starts

    EXPECT_TRUE(behind->hits.empty());
    EXPECT_EQ(wall->hits.size(), 2u) << "its own ray and the ray towards what it shields";
    EXPECT_TRUE(farAway->hits.empty());
    ASSERT_EQ(open->hits.size(), 1u);
    const DamagePackage& p = open->hits[0];
    EXPECT_LT(Math::Distance(p.Direction, Vector3(-100, 0, 0)), 1e-3f) << "direction × Force";
    // The hit point lies on the near face: centre -4 plus half of the 0.5 edge gives -3.75.
    EXPECT_NEAR(p.Position.x, -3.75f, 1e-3f);
    EXPECT_EQ(p.Damage, 10);
    EXPECT_EQ(p.ID, 4);
    EXPECT_EQ(p.Team, 0) << "without IgnoreTeam the hit carries no team";
}

TEST_F(Blast, UntaggedObjectsDoNotShieldAndTriggersAreLeftOut) {
    HitRecorder* crate = MakeBox(world, "Crate", Vector3(3, 0, 0), Vector3(0.5f, 2, 2));
    HitRecorder* behind = MakeBox(world, "Behind", Vector3(6, 0, 0), Vector3(0.5f, 0.5f, 0.5f));
    HitRecorder* zone = MakeBox(world, "Zone", Vector3(0, 0, 3), Vector3(1, 1, 1), "Untagged", true);
    Explosion* e = Explode(world, Vector3(0), 4, 2, true);
    world.Advance(0.02f);
    // One hit comes from the crate's own ray and one from the ray towards the box behind, which
    // goes on through because the crate is not tagged "Scene".
    EXPECT_EQ(crate->hits.size(), 2u);
    ASSERT_EQ(behind->hits.size(), 1u);
    EXPECT_EQ(behind->hits[0].Team, 2) << "IgnoreTeam: the thrower's team rides along";
    EXPECT_TRUE(zone->hits.empty());
    // Blasts and bullets go by different tags: "Finish" fails this check, yet a "Finish" wall
    // stops a piercing bullet in the ray tests.
    EXPECT_TRUE(e->tagDestroyerCheck("Scene"));
    EXPECT_FALSE(e->tagDestroyerCheck("Finish"));
}

TEST_F(Blast, PushesRigidBodiesAwayAndUpThenGoesAfterItsDuration) {
    GameObject* box = world.CreateObject("Barrel");
    box->transform().SetPosition(Vector3(3, 0, 0));
    auto* body = box->AddComponent<Rigidbody>();
    // Without gravity, the upward velocity checked below can come only from the blast.
    body->SetUseGravity(false);
    box->AddComponent<BoxCollider>();
    Explosion* e = Explode(world, Vector3(0));
    e->Duration = 1.0f;
    Ref<Explosion> alive(e);
    world.AdvanceFrames(2, 0.02f);
    EXPECT_GT(body->velocity().x, 0.0f);
    EXPECT_GT(body->velocity().y, 0.0f) << "the upward modifier lifts it";
    // 2 + 45 frames of 0.02 s make 0.94 s, just short of the 1 s duration; the next 10 frames
    // bring it to 1.14 s.
    world.AdvanceFrames(45, 0.02f);
    EXPECT_TRUE(alive);
    world.AdvanceFrames(10, 0.02f);
    EXPECT_FALSE(alive);
}

TEST_F(Blast, AGrenadeLeavesAnExplosionOfItsThrowerWhenItsFuseRunsOut) {
    GameObject* grenade = world.Instantiate("weapons/Grenade", Vector3(0, 50, 0));
    ASSERT_NE(grenade, nullptr);
    auto* projectile = grenade->GetComponent<Projectile>();
    // Set on the projectile before the fuse ends; the explosion it leaves must carry the same
    // owner and team.
    projectile->OwnerID = 4;
    projectile->OwnerTeam = 2;
    Ref<GameObject> alive(grenade);
    world.AdvanceFrames(145, 0.02f);  // 2.9 s
    EXPECT_TRUE(alive);
    EXPECT_EQ(world.Find("GrenadeExplosion"), nullptr);
    // 155 frames make 3.1 s, so the two checks pin the fuse between 2.9 s and 3.1 s.
    world.AdvanceFrames(10, 0.02f);
    EXPECT_FALSE(alive);
    GameObject* blast = world.Find("GrenadeExplosion");
    ASSERT_NE(blast, nullptr);
    auto* explosion = blast->GetComponent<Explosion>();
    EXPECT_EQ(explosion->OwnerID.Get(), 4);
    EXPECT_EQ(explosion->OwnerTeam.Get(), 2);
    EXPECT_LT(blast->transform().position().y, 50.0f) << "where the grenade had fallen to";
}

TEST_F(Blast, NothingIsLeftBehindWithoutSpawnOrWhenTheSceneGoes) {
    GameObject* dud = world.CreateObject("Dud");
    // A bare projectile has nothing set to leave behind, so it simply goes. Ten frames are 0.2 s,
    // twice its duration.
    dud->AddComponent<Projectile>()->Duration = 0.1f;
    Ref<GameObject> dudRef(dud);
    world.AdvanceFrames(10, 0.02f);
    EXPECT_FALSE(dudRef);

    world.Instantiate("weapons/Grenade", Vector3(0, 50, 0));
    world.AdvanceFrames(2, 0.02f);
    // The grenade is still in flight, 0.04 s into its fuse. Being removed with its scene must not
    // count as the fuse running out, or an explosion would appear in the next scene.
    ASSERT_TRUE(world.LoadSceneFromText("next", R"({"objects": []})"));
    world.AdvanceFrames(2, 0.02f);
    EXPECT_EQ(world.Find("GrenadeExplosion"), nullptr);
    EXPECT_EQ(world.Find("Grenade"), nullptr);
}

TEST_F(Blast, ATracerFliesAboutOneHundredMetresAndVanishes) {
    GameObject* tracer = world.Instantiate("effects/BulletTracer", Vector3(0, 1, 0), Math::Euler(0, 90, 0));
    ASSERT_NE(tracer, nullptr);
    Ref<GameObject> alive(tracer);
    world.AdvanceFrames(49, 0.02f);
    ASSERT_TRUE(alive);
    // 49 frames are 0.98 s. At about 100 m/s each frame covers 2 m, so the 2.5 m tolerance absorbs
    // one step more or less.
    const Vector3 p = tracer->transform().position();
    EXPECT_NEAR(p.x, 96.0f, 2.5f) << "along its own forward axis (+X here)";
    EXPECT_NEAR(p.z, 0.0f, 1e-3f);
    // Now 52 frames, or 1.04 s: the tracer must vanish within these three frames.
    world.AdvanceFrames(3, 0.02f);
    EXPECT_FALSE(alive);
}

}  // namespace
