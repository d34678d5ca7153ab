// The damage model on a host: the server's hit rules, death, dead bodies, respawn, hitboxes.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "CombatFixture.h"
#include "characters/DamageBase.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "support/LogCapture.h"

namespace {

using Damage = HostFixture;

// One hit on a fresh entity: its starting hit points and team, the attacker's team and damage, and
// the outcome. Team 0 means no team, so equal teams spare the target only when they are not 0.
struct HitCase {
    const char* name;
    int hp;
    std::uint8_t entityTeam;
    std::uint8_t attackerTeam;
    std::uint8_t damage;
    int expectHP;
    bool expectDeath;
};

TEST_F(Damage, ServerAppliesTheTeamLethalOverkillAndPartialRules) {
    const HitCase cases[] = {
        {"same team 3 is spared", 100, 3, 3, 50, 100, false},
        {"team 0 never blocks team 0", 100, 0, 0, 50, 50, false},
        {"another team hurts", 100, 3, 4, 50, 50, false},
        {"a teamless attacker hurts a team", 100, 3, 0, 50, 50, false},
        {"exact lethal", 30, 0, 0, 30, 0, true},
        {"overkill floors at 0", 30, 0, 0, 200, 0, true},
        {"partial", 30, 0, 0, 10, 20, false},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDamage* dummy = SpawnDummy(Vector3(0), c.entityTeam, c.hp);
        WorldScope scope(host());
        // The 9 is a marker that differs from the attacker's id 5, so an untouched credit can be
        // told from a newly written one.
        dummy->LastHitByID = 9;
        // The message goes to the entity itself and not to a hitbox, so no part multiplier or
        // armour changes the damage.
        host().SendMessage(dummy->gameObject(), "DirectDamage", Hit(c.damage, 5, c.attackerTeam));
        EXPECT_EQ(dummy->HP.Get(), c.expectHP);
        EXPECT_EQ(dummy->LastHitByID.Get(), c.expectDeath ? 5 : 9) << "only the lethal hit takes the credit";
        ASSERT_EQ(dummy->kills.size(), c.expectDeath ? 1u : 0u);
        if (c.expectDeath) {
            EXPECT_EQ(dummy->kills[0].killer, 5);
            EXPECT_EQ(dummy->kills[0].me, dummy->NetID.Get());
            EXPECT_EQ(dummy->kills[0].type, "Kill");
            EXPECT_FALSE(dummy->IsAlive);
        }
    }
}

TEST_F(Damage, OneDeathOneBroadcastOneBodyAndNoHealingAfterIt) {
    RecordingDamage* dummy = SpawnDummy(Vector3(0), 0, 30);
    WorldScope scope(host());
    // The first hit kills. The two that follow come in the same frame, by both damage entry
    // points, and must change neither the credit nor the counts.
    dummy->ApplyDamage(30, Vector3(1, 0, 0), 5, 0);
    dummy->ApplyDamage(30, Vector3(1, 0, 0), 6, 0);  // same frame, already dead
    dummy->DirectDamage(Hit(255, 7));
    EXPECT_EQ(dummy->kills.size(), 1u);
    EXPECT_EQ(dummy->deadCalls, 1);
    EXPECT_EQ(dummy->bodies.size(), 1u);
    EXPECT_EQ(dummy->LastHitByID.Get(), 5);
    EXPECT_FALSE(dummy->Heal(50)) << "the dead are not healed";
    EXPECT_EQ(dummy->HP.Get(), 0);
    // Bodies are recorded when they are spawned, so a few frames later the world is searched as
    // well, to find one that was created without the hook.
    bed.PumpFrames(3);
    EXPECT_EQ(CountNamed(host(), "Body"), 1);
}

TEST_F(Damage, HitPointsStayWithinZeroAndMaximum) {
    RecordingDamage* dummy = SpawnDummy(Vector3(0), 0, 95);
    {
        WorldScope scope(host());
        EXPECT_TRUE(dummy->Heal(20));
        EXPECT_EQ(dummy->HP.Get(), 100) << "95 + 20 stops at the maximum";
        dummy->HPmax = 120;
        // The sum is 100 + 1000 = 1100. Narrowed to a byte before the clamp it would become 76,
        // and the heal would lower the hit points.
        EXPECT_TRUE(dummy->Heal(1000));
        EXPECT_EQ(dummy->HP.Get(), 120) << "a large amount is added wide, then clamped";
        // Lowering the maximum leaves 120 hit points above it for now. The correction comes with
        // the next frame, which is why one is pumped before the check.
        dummy->HPmax = 100;
    }
    bed.PumpFrames(1);
    EXPECT_EQ(dummy->HP.Get(), 100) << "clamped back to the maximum within a frame";

    WorldScope scope(host());
    // The starting value lies above the usual maximum of 100, so the template raises HPmax along
    // with it.
    host().Templates().Add("test/Tough", R"({"name": "Tough", "components": [
        {"type": "NetworkIdentity"}, {"type": "DamageManager", "HP": 250, "HPmax": 250}]})");
    auto* tough = host().Instantiate("test/Tough")->GetComponent<DamageManager>();
    EXPECT_EQ(tough->HP.Get(), 250) << "templates set the starting hit points";
}

TEST_F(Damage, DeathHidesTheEntityAndTheBodyTakesTheLastPose) {
    RecordingDamage* dummy = SpawnDummy(Vector3(4, 0, 2), 0, 10);
    WorldScope scope(host());
    // The turned root, and a living head whose height and rotation differ from the body
    // template's, make sure that a body left in its template pose would fail the checks below.
    dummy->transform().SetRotation(Math::Euler(0, 30, 0));
    dummy->DeadReplaceLifeTime = 2.0f;
    // The direction has length 2 on purpose: the expected speed of 10 is 5 × 2, which shows that
    // the direction is not normalised.
    dummy->ApplyDamage(10, Vector3(0, 0, 2), 5, 0);

    EXPECT_FALSE(dummy->IsAlive);
    for (Transform* child : dummy->transform().children()) EXPECT_FALSE(child->gameObject().activeSelf());
    for (MeshRenderer* r : dummy->gameObject().GetComponentsInChildren<MeshRenderer>(true)) EXPECT_FALSE(r->enabled());

    ASSERT_EQ(dummy->bodies.size(), 1u);
    GameObject* body = dummy->bodies[0].Get();
    ASSERT_NE(body, nullptr);
    const Transform* livingHead = dummy->transform().Find("Model/Head");
    const Transform* bodyHead = body->transform().Find("Model/Head");
    const float close = 1e-4f;
    EXPECT_LT(Math::Distance(body->transform().position(), dummy->transform().position()), close);
    EXPECT_LT(Math::Distance(bodyHead->position(), livingHead->position()), close) << "limb by limb";
    // A quaternion and its negative describe the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_GT(std::abs(glm::dot(bodyHead->rotation(), livingHead->rotation())), 1.0f - close);
    EXPECT_LT(Math::Distance(body->transform().Find("Extra")->localPosition(), Vector3(0, 3, 0)), close)
        << "a part without a namesake keeps the template's pose";
    EXPECT_LT(Math::Distance(body->GetComponent<Rigidbody>()->velocity(), Vector3(0, 0, 10)), 1e-3f)
        << "pushed along the lethal hit, 5 × its direction";

    // The body lives DeadReplaceLifeTime; the entity stays (DestroyOnDead is off for this dummy).
    Ref<GameObject> bodyRef(body);
    Ref<RecordingDamage> entity(dummy);
    // The condition never holds, so Pump runs all 95 frames of 0.02 s and stops just before the 2
    // s lifetime. The next 10 frames carry the clock past it.
    bed.Pump([] { return false; }, 95);  // 1.9 s
    EXPECT_TRUE(bodyRef);
    EXPECT_TRUE(bed.Pump([&] { return !bodyRef; }, 10));
    // Another 6 s is longer than the 5 s after which an entity with DestroyOnDead would be gone.
    bed.PumpFrames(300);
    EXPECT_TRUE(entity);
}

TEST_F(Damage, ShortLivedBodiesAndDestroyOnDead) {
    RecordingDamage* dummy = SpawnDummy();
    WorldScope scope(host());
    // This flag makes the death itself set DeadReplaceLifeTime to 3 s, whatever it was before.
    dummy->dieByLifeTime = true;
    dummy->DestroyOnDead = true;
    Ref<RecordingDamage> entity(dummy);
    dummy->ApplyDamage(100, Vector3(0, 0, 1), 5, 0);
    EXPECT_FLOAT_EQ(dummy->DeadReplaceLifeTime, 3.0f);
    Ref<GameObject> body(dummy->bodies.at(0).Get());
    bed.Pump([] { return false; }, 145);  // 2.9 s
    EXPECT_TRUE(body);
    bed.PumpFrames(10);  // 3.1 s
    EXPECT_FALSE(body);
    EXPECT_TRUE(entity);
    // 155 frames, 3.1 s, have passed since the death. Up to 100 more reach 5.1 s, just beyond the
    // entity's own 5 s.
    EXPECT_TRUE(bed.Pump([&] { return !entity; }, 100)) << "the entity goes 5 s after its death";
}

TEST_F(Damage, RespawnOnlyForTheDeadWithAnAllowedTeamAndSpawner) {
    // The dummy belongs to the host's own connection, so its requests pass the ownership check and
    // the refusals below come from the respawn rules.
    RecordingDamage* dummy = SpawnDummy(Vector3(0), 2, 100, kLocalConnectionId);
    WorldScope scope(host());
    LogCapture log;
    dummy->ReSpawn(-1);
    EXPECT_EQ(log.Count("CmdRespawn refused for \"Dummy\" (net id " + std::to_string(dummy->netId()) + "): it is alive"), 1);
    EXPECT_TRUE(dummy->respawns.empty());

    dummy->ApplyDamage(100, Vector3(0, 0, 1), 5, 0);
    // The refused requests come first, while the entity stays dead. If one of them had an effect,
    // the checks for 0 hit points and no respawns would show it.
    dummy->ReSpawn(7, -1);
    EXPECT_TRUE(log.Contains("team 7 is not allowed"));
    dummy->ReSpawn(2, 3);
    EXPECT_TRUE(log.Contains("no spawn point 3"));
    // Of the negative spawners only -1, used below to respawn without a spawn point, is accepted
    // here; -2 is refused.
    dummy->ReSpawn(2, -2);
    EXPECT_EQ(dummy->HP.Get(), 0);
    EXPECT_TRUE(dummy->respawns.empty());

    dummy->ReSpawn(-1);
    EXPECT_EQ(dummy->HP.Get(), 100);
    EXPECT_EQ(dummy->Team.Get(), 2);
    EXPECT_TRUE(dummy->IsAlive) << "the host's hook shows it again";
    for (Transform* child : dummy->transform().children()) EXPECT_TRUE(child->gameObject().activeSelf());
    EXPECT_EQ(dummy->respawns, std::vector<int>{-1});
    EXPECT_FALSE(dummy->alreadyDead);

    // alreadyDead was cleared by the respawn. If it were still set, this second death would go
    // unreported and leave no body.
    dummy->ApplyDamage(100, Vector3(0, 0, 1), 6, 0);
    EXPECT_EQ(dummy->bodies.size(), 2u) << "a second death has its own body";
    EXPECT_EQ(dummy->kills.size(), 2u);
}

TEST_F(Damage, EveryHitPlaysAPainSoundEvenOnTheDead) {
    WorldScope scope(host());
    // The dummy is built by hand because SpawnDummy also starts it, and the audio source and the
    // sounds must be in place before that.
    GameObject* o = host().Instantiate("test/Dummy");
    o->AddComponent<AudioSource>()->playOnAwake = false;  // found by the entity when it starts
    auto* dummy = o->GetComponent<RecordingDamage>();
    dummy->SoundPain = {AudioClip::Load("sounds/pain_1"), AudioClip::Load("sounds/pain_2")};
    dummy->HP = 30;
    dummy->Team = 3;
    bed.server.manager->Spawn(o);
    bed.PumpFrames(1);
    // The history is cleared after the start so that the count below covers just the three hits.
    AudioMixer::Of(host()).ClearHistory();
    dummy->ApplyDamage(10, Vector3(0, 0, 1), 5, 3);  // same team: no damage, still a sound
    dummy->ApplyDamage(30, Vector3(0, 0, 1), 5, 0);
    dummy->ApplyDamage(30, Vector3(0, 0, 1), 5, 0);  // dead
    const auto& plays = AudioMixer::Of(host()).history();
    ASSERT_EQ(plays.size(), 3u);
    for (const AudioPlayRecord& play : plays) {
        EXPECT_TRUE(play.oneShot);
        // Either of the two clips may be picked, so only the common part of their names is
        // checked.
        EXPECT_TRUE(play.clip.find("pain_") != std::string::npos) << play.clip;
    }
}

TEST_F(Damage, OnlyTheServerLowersHitPoints) {
    WorldScope scope(host());
    GameObject* loose = host().Instantiate("test/Dummy");  // never spawned: not the server's
    auto* dummy = loose->GetComponent<RecordingDamage>();
    // The object was never spawned on the network, so the hit points stay at 100 even though this
    // code runs on the host.
    dummy->ApplyDamage(50, Vector3(0, 0, 1), 5, 0);
    EXPECT_EQ(dummy->HP.Get(), 100);
    EXPECT_LT(Math::Distance(dummy->directionHit, Vector3(0, 0, 1)), 1e-6f) << "the direction is still noted";
}

// ---- Hitboxes ----

struct ScaleCase {
    std::uint8_t damage;
    float mult;
    float armorFactor;
    int expected;
};

// Damage, part multiplier and armour factor are multiplied in float and limited to 0–255, and the
// fraction is dropped. NaN has to be caught before the conversion, because turning it into an
// integer is undefined behaviour, and it counts as no damage.
TEST(HitMarkScale, ScaledInFloatTruncatedAndClampedToAByte) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ScaleCase cases[] = {
        {15, 1.5f, 1.0f, 22},     // 22.5 truncated
        {40, 2.0f, 0.75f, 60},    // helmet 0.25 on a head ×2
        {200, 2.0f, 1.0f, 255},   // 400 does not wrap to 144
        {100, 1.0f, 1.5f, 150},   // negative armour raises damage
        {200, 1.0f, 2.0f, 255},
        {50, 1.0f, -0.5f, 0},     // armour above 1 cannot heal
        {50, nan, 1.0f, 0},
        {50, 1.0f, nan, 0},
        {255, 1.0f, 1.0f, 255},
        {0, 3.0f, 1.0f, 0},
    };
    // The damage is a byte and would print as a character, so it is cast to int for the message.
    for (const ScaleCase& c : cases)
        EXPECT_EQ(HitMark::ScaleDamage(c.damage, c.mult, c.armorFactor), c.expected)
            << int(c.damage) << " × " << c.mult << " × " << c.armorFactor;
}

TEST_F(Damage, HitboxScalesByPartAndWornArmourAndOnlyTestsWithOnHitTest) {
    RecordingDamage* dummy = SpawnDummy();
    WorldScope scope(host());
    GameObject* slotObject = host().CreateObject("HelmetSlot", &dummy->transform());
    auto* slot = slotObject->AddComponent<TestArmorSlot>();
    auto* head = dummy->transform().Find("Head")->gameObject().GetComponent<HitMark>();
    // The slot is connected after the hitbox has started, and the armour is read at the time of
    // the hit, so changes to Worn and Value take effect with the next message.
    head->Armor.Reset(slot);
    EXPECT_EQ(head->gameObject().layer(), 8) << "hitboxes sit on their physics layer";
    EXPECT_EQ(head->DamageManage.Get(), dummy);

    // Damage of 20 on the head is 20 × 2 = 40, which leaves 60. With armour of 0.25 the same hit
    // is 40 × 0.75 = 30, which leaves 30.
    host().SendMessage(head->gameObject(), "OnHit", Hit(20));
    EXPECT_EQ(dummy->HP.Get(), 60) << "an empty slot protects nothing";
    slot->Worn = true;
    slot->Value = 0.25f;
    host().SendMessage(head->gameObject(), "OnHit", Hit(20));
    EXPECT_EQ(dummy->HP.Get(), 30) << "0.75 × 40";
    // OnHitTest takes the same path up to the effects and the confirmation but leaves the hit
    // points alone.
    host().SendMessage(head->gameObject(), "OnHitTest", Hit(20));
    EXPECT_EQ(dummy->HP.Get(), 30);
}

TEST_F(Damage, HitEffectPlaysWithOrWithoutAnEntityAndLasts3Seconds) {
    WorldScope scope(host());
    host().Templates().Add("test/Spark", R"({"name": "Spark"})");
    GameObject* crate = host().CreateObject("Crate");
    auto* mark = crate->AddComponent<HitMark>();
    mark->HitFX = {"test/Spark"};
    bed.PumpFrames(1);
    DamagePackage pack = Hit(10);
    pack.Position = Vector3(1, 2, 3);
    pack.Normal = Vector3(0, 1, 0);
    // Both messages must show the effect, so two sparks are expected, and this crate has no
    // damageable entity behind it.
    host().SendMessage(*crate, "OnHit", pack);
    host().SendMessage(*crate, "OnHitTest", pack);
    EXPECT_EQ(CountNamed(host(), "Spark"), 2);
    GameObject* spark = host().Find("Spark");
    ASSERT_NE(spark, nullptr);
    EXPECT_LT(Math::Distance(spark->transform().position(), pack.Position), 1e-5f);
    EXPECT_LT(Math::Distance(spark->transform().forward(), pack.Normal), 1e-5f) << "facing along the normal";
    // 140 frames are 2.8 s, still within the effect's 3 s. The 15 after them bring the clock to
    // 3.1 s.
    bed.Pump([] { return false; }, 140);
    EXPECT_EQ(CountNamed(host(), "Spark"), 2);
    bed.PumpFrames(15);
    EXPECT_EQ(CountNamed(host(), "Spark"), 0);
}

TEST_F(Damage, TheLocalPlayersOwnHitsAreConfirmed) {
    RecordingDamage* dummy = SpawnDummy();
    WorldScope scope(host());
    GameObject* managers = host().CreateObject("Managers");
    auto* game = managers->AddComponent<GameManager>();
    auto* counter = managers->AddComponent<HitConfirmCounter>();
    Korvo::FillByType(Korvo::gameManager(), "GameManager");
    // The hitbox sends HitConfirm to whatever object this reference holds, so a counting component
    // is enough to receive it.
    Korvo::playerManager().Set(counter, counter);  // stands in for the player manager's object
    // A hit is confirmed when the attacker's id equals this one. Of the three hits below, the two
    // from 7 count, including the one that is only a test, and the one from 8 does not.
    game->PlayerNetID = 7;
    GameObject& torso = dummy->transform().Find("Torso")->gameObject();
    host().SendMessage(torso, "OnHit", Hit(1, 7));
    host().SendMessage(torso, "OnHit", Hit(1, 8));
    host().SendMessage(torso, "OnHitTest", Hit(1, 7));
    EXPECT_EQ(counter->confirmations, 2);
    Korvo::Reset();
}

TEST_F(Damage, HitboxesDoNotBlockTheirOwnCapsule) {
    RecordingDamage* dummy = SpawnDummy();
    WorldScope scope(host());
    auto* capsule = dummy->gameObject().AddComponent<CharacterController>();
    // Centred at height 1 and 1.8 tall, the capsule reaches from 0.1 to 1.9 and so overlaps both
    // hitboxes, at 1.0 and 1.6. If they were obstacles, the move would fall short of 0.5.
    capsule->SetCenter(Vector3(0, 1, 0));
    capsule->SetHeight(1.8f);
    const Vector3 start = dummy->transform().position();
    capsule->Move(Vector3(0.5f, 0, 0));
    EXPECT_NEAR(dummy->transform().position().x - start.x, 0.5f, 1e-3f);
}

// A source that nobody has claimed belongs to team 0, the teamless value, so the team rule does
// not hold its damage back.
TEST(DamageBaseDefaults, NoOwnerIsMinusOne) {
    World world;
    WorldScope scope(world);
    auto* source = world.CreateObject("Source")->AddComponent<DamageBase>();
    EXPECT_EQ(source->OwnerID.Get(), -1);
    EXPECT_EQ(source->OwnerTeam.Get(), 0);
}

}  // namespace
