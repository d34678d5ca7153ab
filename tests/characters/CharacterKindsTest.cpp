// The kinds of characters: pills and heals, hits before the battle, the animal's bite and
// hunting scores, upper-body aiming, footsteps, dead-body settling, and the shared dirty bit.

#include "CharacterFixture.h"
#include "CombatTestTypes.h"
#include "characters/AnimalCharacter.h"
#include "characters/ApplyFood.h"
#include "characters/CharacterAnimation.h"
#include "characters/CharacterFootStep.h"
#include "characters/HumanCharacter.h"
#include "characters/RagdollReplace.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "platform/audio/AudioMixer.h"
#include "platform/net/NetReader.h"
#include "platform/net/NetWriter.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"

namespace {

using PlayerKinds = CharacterWorld;

// CmdUsepill adds doses to Pill, and the frames then turn one dose a second into health.
TEST_F(PlayerKinds, PillsHealOneDosePerSecondUpToTheirMaximum) {
    auto* p = Make<PlayerCharacter>("P", Side::Host);
    p->HP = 50;
    p->CmdUsepill(5);
    EXPECT_EQ(p->Pill.Get(), 5);
    // 252 frames of 0.02 s make 5.04 s, just enough for five one-second doses when the timer
    // starts with the first frame.
    world.AdvanceFrames(252, 0.02f);  // five seconds after the first frame
    EXPECT_EQ(p->Pill.Get(), 0);
    EXPECT_GT(p->HP.Get(), 50);
    // The bound allows at most RegetRate points for each of the five doses, so the test holds for
    // any positive rate.
    EXPECT_LE(p->HP.Get(), 50 + 5 * p->RegetRate);

    // 98 + 10 would make 108 and 95 + 20 would make 115; both counts stop at 100.
    p->Pill = 98;
    p->CmdUsepill(10);
    EXPECT_EQ(p->Pill.Get(), 100);
    p->HP = 95;
    p->CmdUseheal(20);
    EXPECT_EQ(p->HP.Get(), 100);
}

// A request of 255 is cut to kMaxConsumableAmount before it is added. HP starts at 10 so that the
// cap shows in the result and not the maximum of 100.
TEST_F(PlayerKinds, ConsumablesDoNothingForTheDeadAndAreCappedPerRequest) {
    auto* p = Make<PlayerCharacter>("P", Side::Host);
    p->HP = 10;
    p->CmdUseheal(255);
    EXPECT_EQ(p->HP.Get(), 10 + CharacterSystem::kMaxConsumableAmount);
    p->CmdUsepill(255);
    EXPECT_EQ(p->Pill.Get(), CharacterSystem::kMaxConsumableAmount);

    // Pill is emptied first, so the 0 expected at the end proves that the dead character's request
    // added nothing.
    p->Pill = 0;
    p->HP = 0;
    // Writing HP does not clear IsAlive by itself here; a frame has to run before the death is
    // noticed.
    world.Advance(0.02f);  // the death hides it
    ASSERT_FALSE(p->IsAlive);
    p->CmdUseheal(20);
    p->CmdUsepill(20);
    EXPECT_EQ(p->HP.Get(), 0);
    EXPECT_EQ(p->Pill.Get(), 0);
}

// The same hit lands twice, before and after IsBattleStart is set. The first leaves HP at 100 but
// is still heard, the second takes 100 to 70.
TEST_F(PlayerKinds, NobodyIsHurtBeforeTheBattleStarts) {
    GameObject* g = world.CreateObject("Game");
    auto* game = g->AddComponent<GameManager>();
    Korvo::gameManager().Set(game, game);
    auto* p = Make<PlayerCharacter>("P", Side::Host);
    p->SoundPain = {Clip("pain")};
    // The history is emptied so that the single entry counted below must come from the hit.
    AudioMixer::Of(world).ClearHistory();
    p->ApplyDamage(30, Vector3(0, 0, 1), 4, 0);
    EXPECT_EQ(p->HP.Get(), 100);
    EXPECT_EQ(AudioMixer::Of(world).history().size(), 1u) << "the pain sound still plays";
    game->IsBattleStart = true;
    p->ApplyDamage(30, Vector3(0, 0, 1), 4, 0);
    EXPECT_EQ(p->HP.Get(), 70);
    Korvo::gameManager().Clear();
}

TEST_F(PlayerKinds, FoodHealsAndRefillsThePillsOfTheCharacterItIsPlacedOn) {
    auto* h = Make<HumanCharacter>("H", Side::Host);
    h->HP = 60;
    // The food is made a child of the character, and this parent link is what tells the effect
    // whom to feed.
    GameObject* food = world.CreateObject("Food", &h->transform());
    food->AddComponent<ApplyFood>();
    world.Advance(0.02f);
    world.Advance(0.02f);
    // No amounts are set on the effect, so both tens are its defaults: 60 + 10 health and 0 + 10
    // pills.
    EXPECT_EQ(h->HP.Get(), 70);
    EXPECT_EQ(h->Pill.Get(), 10);
    EXPECT_EQ(world.Find("Food"), nullptr) << "a one-shot effect";
}

// Each synced field owns one bit of the dirty mask. UserName is 0x10 and Pill is 0x400, the
// eleventh bit, so a field added or moved ahead of Pill would shift its bit and break this test.
TEST_F(PlayerKinds, PillHasItsOwnDirtyBitAfterTheCoresAndTravelsAlone) {
    auto* a = Make<PlayerCharacter>("A", Side::Server);
    auto* b = Make<PlayerCharacter>("B", Side::Remote);
    EXPECT_TRUE(a->SyncVarProblem().empty()) << a->SyncVarProblem();
    // Bits set while the character was created would otherwise show up in the mask compared below.
    a->ClearDirtyBits();
    a->UserName = "Ann";
    a->Pill = 7;
    EXPECT_EQ(a->DirtyBits(), 0x10u | 0x400u);
    NetWriter w;
    a->SerializeDirty(w);
    NetReader r(w.Data());
    ASSERT_TRUE(b->DeserializeDelta(r, NetLimits{}));
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(b->Pill.Get(), 7);
    EXPECT_EQ(b->UserName.Get(), "Ann");

    a->ClearDirtyBits();
    a->Pill = 3;
    // After the clear, writing Pill marks its own bit and leaves UserName's unset, so the second
    // delta carries a single field.
    EXPECT_EQ(a->DirtyBits(), 0x400u) << "only Pill changed";
    NetWriter w2;
    a->SerializeDirty(w2);
    NetReader r2(w2.Data());
    ASSERT_TRUE(b->DeserializeDelta(r2, NetLimits{}));
    EXPECT_EQ(b->Pill.Get(), 3);
    // The name was left out of the second delta, so b must keep the value it got from the first.
    EXPECT_EQ(b->UserName.Get(), "Ann");

    NetWriter all;
    a->SerializeAll(all);
    NetReader rAll(all.Data());
    // A new copy has seen no delta, so its 3 can come from the full state alone.
    auto* c = Make<PlayerCharacter>("C", Side::Remote);
    ASSERT_TRUE(c->DeserializeAll(rAll, NetLimits{}));
    EXPECT_EQ(c->Pill.Get(), 3);
}

// DoAttack casts the bite and RpcAttackAnimation stops the animal; the test calls them one after
// the other, because each effect is checked by itself.
TEST_F(PlayerKinds, TheAnimalsBiteHitsWhatIsInFrontAndStopsIt) {
    auto* animal = Make<AnimalCharacter>("Wolf", Side::Server);
    animal->DamageLength = 2.0f;
    // Builds a 0.4 m cube that records its hits. Both cubes are about 1 m from the animal, within
    // its DamageLength of 2 m, so direction and not distance decides which is hit.
    auto box = [&](const char* name, const Vector3& at) {
        GameObject* o = world.CreateObject(name);
        o->transform().SetPosition(at);
        o->AddComponent<BoxCollider>()->SetSize(Vector3(0.4f));
        return o->AddComponent<HitRecorder>();
    };
    HitRecorder* front = box("Front", Vector3(0.5f, 1, 1));
    HitRecorder* behind = box("Behind", Vector3(0, 1, -1));
    world.Advance(0.02f);
    animal->DoAttack();
    ASSERT_EQ(front->hits.size(), 1u);
    EXPECT_TRUE(behind->hits.empty());
    // The bite reports -1 as its source, the id for which the next test expects no score.
    EXPECT_EQ(front->hits[0].ID, -1);

    animal->RpcAttackAnimation(0);
    EXPECT_FLOAT_EQ(animal->spdMovAtkMult, 0.0f);
    // 30 frames are 0.6 s, so a default StandAttackDuration longer than that would fail here.
    world.AdvanceFrames(30, 0.02f);
    EXPECT_FLOAT_EQ(animal->spdMovAtkMult, 1.0f) << "moves again after StandAttackDuration";
}

// OnThisThingDead is called directly with the killer already in LastHitByID. Killer -1 gives one
// death and no score, killer 3 gives one death and one score.
TEST_F(PlayerKinds, HuntingScoresCreditOnlyARealKiller) {
    GameObject* rules = world.CreateObject("Rules");
    auto* recorder = rules->AddComponent<RulesRecorder>();
    Korvo::NetworkGameplay().Set(recorder, recorder);
    struct Case {
        int killer;
        int scores;
    };
    for (Case k : {Case{-1, 0}, Case{3, 1}}) {
        // One recorder serves both cases, so its counters start again from zero.
        recorder->deads = recorder->scores = 0;
        auto* animal = Make<AnimalCharacter>("Deer", Side::Server);
        animal->LastHitByID = k.killer;
        animal->OnThisThingDead();
        EXPECT_EQ(recorder->deads, 1) << "one death for id -1";
        EXPECT_EQ(recorder->scores, k.scores) << k.killer;
    }
    Korvo::NetworkGameplay().Clear();
}

// The synced pitch is written by hand, as if it had arrived from the owner, and the bone named
// UpperChest has to turn by Speed times that pitch.
TEST_F(PlayerKinds, ARemoteUpperBodyBendsWithItsOwnersPitch) {
    auto* h = Make<HumanCharacter>("H", Side::Remote);
    h->NetID = 2;
    GameObject* chest = world.CreateObject("UpperChest", &h->transform());
    auto* aim = h->gameObject().AddComponent<CharacterAnimation>();
    world.Advance(0.02f);
    aim->cameraRotationSync = 30.0f;  // the owner looks 30° down
    world.AdvanceFrames(5, 0.02f);
    const float z = chest->transform().localEulerAngles().z;
    // Euler angles come back between 0 and 360, so a small negative bend reads as a large one; 345
    // is taken as -15 before the comparison.
    EXPECT_NEAR(z > 180 ? z - 360 : z, aim->Speed * 30.0f, 0.5f);
}

TEST_F(PlayerKinds, AStepSoundPlaysEveryDelayMetresOnTheGround) {
    auto* p = Make<PlayerCharacter>("P", Side::Server);
    auto* steps = p->gameObject().AddComponent<CharacterFootStep>();
    steps->FoodSteps = {Clip("step")};
    world.Advance(0.02f);
    AudioMixer::Of(world).ClearHistory();
    for (int i = 0; i < 500; ++i) {  // 10 s at 1.5 m/s: 15 m
        // The body is moved through its transform, so the step distance has to come from the
        // change in position.
        p->transform().Translate(Vector3(0, 0, 0.03f));
        world.Advance(0.02f);
    }
    const auto& plays = AudioMixer::Of(world).history();
    const auto n = std::count_if(plays.begin(), plays.end(), [](auto& p) { return p.clip == "step"; });
    // Five sounds over 15 m mean one for about each 3 m; the tolerance of one covers where the
    // first stretch begins and the last ends.
    EXPECT_NEAR(n, 5, 1);
}

TEST_F(PlayerKinds, ADeadBodyStaysPhysicalUntilItComesToRest) {
    GameObject* body = world.CreateObject("Body");
    GameObject* pelvis = world.CreateObject("Pelvis", &body->transform());
    auto* rb = pelvis->AddComponent<Rigidbody>();
    // Without gravity the pelvis does not fall, so its speed stays under the test's control.
    rb->useGravity = false;
    pelvis->AddComponent<BoxCollider>();
    body->AddComponent<RagdollReplace>();
    world.Advance(0.02f);
    rb->SetVelocity(Vector3(1, 0, 0));
    world.AdvanceFrames(300, 0.02f);  // 6 s, still sliding
    EXPECT_FALSE(rb->isKinematic);
    EXPECT_NE(body->GetComponent<RagdollReplace>(), nullptr);
    rb->SetVelocity(Vector3(0.05f, 0, 0));  // below 0.1 m/s
    world.AdvanceFrames(2, 0.02f);
    // Coming to rest freezes the rigidbody but keeps it, while the collider and the RagdollReplace
    // component are removed.
    EXPECT_TRUE(rb->isKinematic);
    EXPECT_EQ(pelvis->GetComponent<BoxCollider>(), nullptr);
    EXPECT_EQ(body->GetComponent<RagdollReplace>(), nullptr);
}

}  // namespace
