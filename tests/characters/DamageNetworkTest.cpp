// A host and a client over loopback: the client's copies show what the server decided, and a
// client cannot hurt anyone by itself.

#include <gtest/gtest.h>

#include "CombatFixture.h"
#include "characters/Explosion.h"
#include "characters/FPSRayActive.h"
#include "characters/Projectile.h"
#include "support/LogCapture.h"

namespace {

using DamageOverNetwork = HostFixture;

// Both halves of the hidden state must hold: no direct child is active, and IsAlive is false.
// Deeper objects need no check, since an inactive parent switches them off. For an entity without
// children only IsAlive decides.
bool Hidden(const DamageManager& d) {
    for (Transform* child : d.transform().children())
        if (child->gameObject().activeSelf()) return false;
    return !d.IsAlive;
}

// The torso hit takes 40 × 1 and leaves 60. The head hit then takes 40 × 2 = 80, more than is
// left, so the hit points stop at 0 and the entity dies.
TEST_F(DamageOverNetwork, TheClientCopyShowsTheServersHitPointsAndDeath) {
    auto& client = Join();
    RecordingDamage* dummy = SpawnDummy(Vector3(0), 0, 100);
    // Pump runs the machines until the condition holds and returns false when its frames run out.
    // The copy exists only after the spawn has reached the client.
    ASSERT_TRUE(bed.Pump([&] { return CopyOn<RecordingDamage>(client, dummy->netId()) != nullptr; }));
    RecordingDamage* copy = CopyOn<RecordingDamage>(client, dummy->netId());

    {
        WorldScope scope(host());
        host().SendMessage(dummy->transform().Find("Torso")->gameObject(), "OnHit", Hit(40, 3));
    }
    ASSERT_TRUE(bed.Pump([&] { return copy->HP.Get() == 60; }));
    EXPECT_TRUE(copy->IsAlive);

    {
        WorldScope scope(host());
        host().SendMessage(dummy->transform().Find("Head")->gameObject(), "OnHit", Hit(40, 3));  // ×2: lethal
    }
    // Hit points and the death broadcast are awaited together, since one may show on the client
    // before the other.
    ASSERT_TRUE(bed.Pump([&] { return copy->HP.Get() == 0 && !copy->kills.empty(); }));
    // The extra frames give a second broadcast or a second body time to appear before the counts
    // of one are checked.
    bed.PumpFrames(5);
    EXPECT_TRUE(Hidden(*copy));
    EXPECT_EQ(copy->LastHitByID.Get(), 3);
    ASSERT_EQ(copy->kills.size(), 1u) << "one death broadcast";
    EXPECT_EQ(copy->kills[0].killer, 3);
    EXPECT_EQ(copy->kills[0].type, "Kill");
    EXPECT_EQ(copy->deadCalls, 1);
    EXPECT_EQ(copy->bodies.size(), 1u) << "the client spawns its own body once";
    EXPECT_EQ(CountNamed(*client.world, "Body"), 1);
    EXPECT_EQ(dummy->bodies.size(), 1u);
}

TEST_F(DamageOverNetwork, AClientCannotLowerAnotherEntitysHitPoints) {
    auto& client = Join();
    // Join overwrites lastConnection, so the id is kept here. It makes this client the owner of
    // the first dummy, while the second has no owning client.
    const ConnectionId mine = lastConnection;
    RecordingDamage* own = SpawnDummy(Vector3(-3, 0, 0), 0, 100, mine);
    RecordingDamage* other = SpawnDummy(Vector3(0, 0, 5), 0, 100);
    ASSERT_TRUE(bed.Pump([&] {
        return CopyOn<RecordingDamage>(client, own->netId()) && CopyOn<RecordingDamage>(client, other->netId());
    }));
    RecordingDamage* otherCopy = CopyOn<RecordingDamage>(client, other->netId());
    RecordingDamage* ownCopy = CopyOn<RecordingDamage>(client, own->netId());
    bed.PumpFrames(2);  // the copies' hitboxes start

    // The capture begins after joining and spawning, so the counts below cover just the calls in
    // the next block.
    LogCapture log;
    {
        WorldScope scope(*client.world);
        // Each call is stopped in a different place: damage has no effect on a copy, CmdOnDead is
        // server-only, CmdRespawn on the other dummy fails the ownership check, and the respawn of
        // the client's own dummy passes that check but is refused because it is alive.
        otherCopy->ApplyDamage(100, Vector3(0, 0, 1), 9, 0);
        otherCopy->Send(&DamageManager::CmdOnDead, 9, other->NetID.Get(), std::string("Kill"));
        otherCopy->Send(&DamageManager::CmdRespawn, std::uint8_t{0}, -1);
        ownCopy->ReSpawn(-1);  // alive: refused on the server
        auto* rays = ownCopy->gameObject().AddComponent<FPSRayActive>();
        // The ray starts at height 1 and runs along z, so it meets the torso of the dummy at z =
        // 5. The client's own dummy stands at x = -3, off the line.
        EXPECT_TRUE(rays->ShootRay(Vector3(0, 1, 0), Vector3(0, 0, 1), 1, 0, 0, 100, 50.0f, 1, 9, 0))
            << "the client's own simulation hits the hitbox";
    }
    // The checks below are about things that must not happen, so the messages get time to arrive
    // and be handled first.
    bed.PumpFrames(20);
    EXPECT_EQ(other->HP.Get(), 100);
    EXPECT_EQ(otherCopy->HP.Get(), 100) << "the copy still shows the server's value";
    EXPECT_TRUE(other->kills.empty());
    EXPECT_TRUE(otherCopy->kills.empty());
    EXPECT_TRUE(other->respawns.empty());
    EXPECT_EQ(log.Count("Command function CmdOnDead is server-only; a client cannot call it."), 1);
    EXPECT_EQ(log.Count("which does not own it: dropped"), 1);
    EXPECT_EQ(log.Count("CmdRespawn refused for \"Dummy\""), 1);
}

TEST_F(DamageOverNetwork, ARemoteRespawnShowsTheEntityOnlyWhenItsHitPointsArrive) {
    auto& client = Join();
    const ConnectionId mine = lastConnection;
    // The client has to own this dummy, or its respawn request would be dropped before the
    // server's respawn rules are reached.
    RecordingDamage* dummy = SpawnDummy(Vector3(0), 1, 100, mine);
    ASSERT_TRUE(bed.Pump([&] { return CopyOn<RecordingDamage>(client, dummy->netId()) != nullptr; }));
    RecordingDamage* copy = CopyOn<RecordingDamage>(client, dummy->netId());
    {
        WorldScope scope(host());
        dummy->ApplyDamage(100, Vector3(0, 0, 1), 3, 0);
    }
    ASSERT_TRUE(bed.Pump([&] { return Hidden(*copy) && copy->alreadyDead; }));

    // The interval delays the synchronised fields but not the respawn broadcast. That opens a gap
    // in which the client has heard of the respawn and still holds 0 hit points.
    dummy->SendInterval = 3.0f;  // hold the next hit-point update back
    {
        WorldScope scope(*client.world);
        copy->ReSpawn(-1);
    }
    ASSERT_TRUE(bed.Pump([&] { return !copy->respawns.empty(); }));
    EXPECT_EQ(copy->respawns, std::vector<int>{-1});
    EXPECT_FALSE(copy->alreadyDead);
    EXPECT_TRUE(Hidden(*copy)) << "the broadcast alone does not show it";
    EXPECT_EQ(dummy->HP.Get(), 100);
    EXPECT_TRUE(dummy->IsAlive);

    // At 0.02 s a frame, 300 frames are 6 s, enough to outlast the 3 s interval.
    ASSERT_TRUE(bed.Pump([&] { return copy->IsAlive; }, 300));
    EXPECT_EQ(copy->HP.Get(), 100);
    EXPECT_FALSE(Hidden(*copy));
    EXPECT_EQ(copy->bodies.size(), 1u);
}

// The death comes before the join, so the newcomer gets only the current state and never the
// broadcast. It must hide the entity from the hit points alone, without spawning a body for an old
// death.
TEST_F(DamageOverNetwork, ALateJoinerSeesADeadEntityHiddenWithoutABody) {
    RecordingDamage* dummy = SpawnDummy();
    {
        WorldScope scope(host());
        dummy->ApplyDamage(100, Vector3(0, 0, 1), 3, 0);
    }
    auto& late = Join();
    ASSERT_TRUE(bed.Pump([&] { return CopyOn<RecordingDamage>(late, dummy->netId()) != nullptr; }));
    RecordingDamage* copy = CopyOn<RecordingDamage>(late, dummy->netId());
    bed.PumpFrames(5);
    EXPECT_TRUE(Hidden(*copy));
    EXPECT_TRUE(copy->bodies.empty());
    EXPECT_EQ(CountNamed(*late.world, "Body"), 0);
}

TEST_F(DamageOverNetwork, AGrenadeExplodesOnEveryMachineAndOnlyTheServerHurts) {
    auto& client = Join();
    RecordingDamage* victim = SpawnDummy(Vector3(3, 0, 0));
    GameObject* grenade = nullptr;
    {
        WorldScope scope(host());
        grenade = host().Instantiate("weapons/Grenade", Vector3(0, 0.5f, 0));
        // Without gravity the grenade stays where it was placed, so its distance to the victim at
        // x = 3 does not depend on a fall.
        grenade->GetComponent<Rigidbody>()->SetUseGravity(false);
        auto* projectile = grenade->GetComponent<Projectile>();
        // The owner is set before Spawn so that the client's copy starts with it. The explosion on
        // either machine takes its owner from its own grenade.
        projectile->OwnerID = 7;
        projectile->OwnerTeam = 2;
        bed.server.manager->Spawn(grenade, -1);
    }
    const NetworkId grenadeId = grenade->GetComponent<NetworkIdentity>()->netId;
    ASSERT_TRUE(bed.Pump([&] { return CopyOn<Projectile>(client, grenadeId) != nullptr; }));
    EXPECT_EQ(CopyOn<Projectile>(client, grenadeId)->OwnerID.Get(), 7);

    // Both worlds must show an explosion at the same moment. The limit of 400 frames, 8 s, leaves
    // room for the fuse.
    ASSERT_TRUE(bed.Pump([&] { return host().Find("GrenadeExplosion") && client.world->Find("GrenadeExplosion"); }, 400));
    for (World* w : {&host(), client.world.get()}) {
        auto* explosion = w->Find("GrenadeExplosion")->GetComponent<Explosion>();
        EXPECT_EQ(explosion->OwnerID.Get(), 7);
        EXPECT_EQ(explosion->OwnerTeam.Get(), 2);
    }
    RecordingDamage* copy = CopyOn<RecordingDamage>(client, victim->netId());
    ASSERT_TRUE(bed.Pump([&] { return copy && copy->HP.Get() == 0; }));
    EXPECT_EQ(victim->LastHitByID.Get(), 7) << "credited to the thrower";
    EXPECT_EQ(victim->kills.size(), 1u) << "the client's own explosion added no second death";
    EXPECT_EQ(copy->kills.size(), 1u);
    EXPECT_EQ(copy->bodies.size(), 1u) << "killed from full health in one update, the client still gets its body";
}


// A dedicated server has no client of its own: it must still hear of a death (the match
// rules count it there) and of a respawn (so the next death counts again).
class DedicatedServerDamage : public HostFixture {
protected:
    // The base SetUp is deliberately not called: it starts a local client and waits for that
    // connection to be ready, and here there is none.
    void SetUp() override { bed.StartServer(false); }
};

TEST_F(DedicatedServerDamage, DeathAndRespawnRunOnTheServerItself) {
    World& server = host();
    WorldScope scope(server);
    GameObject* o = server.Instantiate("test/Dummy");
    bed.server.manager->Spawn(o);
    server.Advance(0.02f);  // the hitboxes find their entity when they start
    auto* dummy = o->GetComponent<RecordingDamage>();
    server.SendMessage(dummy->transform().Find("Torso")->gameObject(), "OnHit", Hit(150, 4));
    // No frame runs between the hit and this check, so the death has to be reported within the
    // same call and not by a message that comes back later.
    ASSERT_EQ(dummy->kills.size(), 1u);
    EXPECT_EQ(dummy->kills[0].killer, 4);
    dummy->ReSpawn(dummy->Team.Get(), -1);
    EXPECT_EQ(dummy->respawns.size(), 1u);
    EXPECT_EQ(dummy->HP.Get(), dummy->HPmax);
    server.SendMessage(dummy->transform().Find("Torso")->gameObject(), "OnHit", Hit(150, 5));
    ASSERT_EQ(dummy->kills.size(), 2u) << "the second death counts too";
}

TEST_F(DedicatedServerDamage, HitsShowNoEffectOnTheServer) {
    World& server = host();
    WorldScope scope(server);
    server.Templates().Add("test/Spark", R"({"name": "Spark"})");
    auto* mark = server.CreateObject("Crate")->AddComponent<HitMark>();
    mark->HitFX = {"test/Spark"};
    server.Advance(0.02f);
    // A host shows such an effect during the same call, so the count can be taken at once without
    // running frames.
    server.SendMessage(mark->gameObject(), "OnHit", Hit(10));
    EXPECT_EQ(CountNamed(server, "Spark"), 0) << "nobody watches a dedicated server";
}

}  // namespace
