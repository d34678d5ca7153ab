// The character core on one world: body states, speeds, the report rate, interpolation of
// remote copies, the move animation values, attacks, interaction, chat and spawn placement.

#include <cmath>

#include "CharacterFixture.h"
#include "CombatTestTypes.h"
#include "characters/CharacterRequests.h"
#include "characters/PlayerCharacter.h"
#include "core/Korvo.h"
#include "platform/physics/BoxCollider.h"
#include "platform/scene/ComponentType.h"
#include "support/LogCapture.h"

KORVO_COMPONENT(RulesRecorder, Base<Component>(), Message("AddLog", &RulesRecorder::AddLog),
                Message("AddDead", &RulesRecorder::AddDead), Message("AddScore", &RulesRecorder::AddScore),
                Message("UpdateScore", &RulesRecorder::UpdateScore))

namespace {

// An item catalogue that knows one firearm.
class FirearmCatalogue : public Component {
public:
    // index is the one item it knows. A bulletNum of 0 stands for a firearm without a pellet
    // count.
    int index = 7;
    std::uint8_t bulletNum = 0;
    // For another index the query is left untouched, so the asker finds Found as it set it. For
    // the known one the figures are written into the query itself.
    void FindFirearm(const FirearmQuery& q) {
        if (q.ItemIndex != index) return;
        q.Found = true;
        q.BulletNum = bulletNum;
        q.Spread = 0;
        q.Damage = 10;
        q.Distance = 50.0f;
        q.MaxPenetrate = 1;
    }
};

// A save store that records the records it is asked to keep.
class SaveRecorder : public Component {
public:
    // Records in the order they were accepted; a refused record leaves no entry.
    std::vector<std::string> stored;
    void SaveToServer(std::string text) { stored.push_back(std::move(text)); }
};

}  // namespace

// The string is the name under which the character core reaches the store, so it must match the
// message sent.
KORVO_COMPONENT(SaveRecorder, Base<Component>(), Message("SaveToServer", &SaveRecorder::SaveToServer))
KORVO_COMPONENT(FirearmCatalogue, Base<Component>(), Message("FindFirearm", &FirearmCatalogue::FindFirearm))

namespace {

using CharacterCore = CharacterWorld;

// With three presets, state 2 + 1 = 3 is past the end and becomes 0, while 1 is taken as it is.
TEST_F(CharacterCore, BodyStatesCycleAndWrapPastTheLastPreset) {
    auto* c = Make<CharacterSystem>("C", Side::HostOwned);
    c->MovementPreset = {BodyStatePreset{}, BodyStatePreset{}, BodyStatePreset{}};
    c->MovementIndex = 2;
    c->CmdChangeState(static_cast<std::uint8_t>(c->MovementIndex.Get() + 1));
    EXPECT_EQ(c->MovementIndex.Get(), 0);
    c->CmdChangeState(1);
    EXPECT_EQ(c->MovementIndex.Get(), 1);

    // A preset table that shrank: the speed lookup falls back to state 0.
    c->MovementPreset = {BodyStatePreset{2, 4}};
    // MovementIndex is still 1 but the table has a single entry. Asking for the speed is not a
    // pure read: it also resets the index to 0, as the next check shows.
    EXPECT_FLOAT_EQ(c->GetCurrentMoveSpeed(), 2.0f);
    EXPECT_EQ(c->MovementIndex.Get(), 0);
}

// The preset holds the normal speed first and the top speed second. GetCurrentMoveSpeed picks one
// by Sprint and also stores it in CurrentMoveSpeedMax.
TEST_F(CharacterCore, SprintSelectsThePresetsTopSpeed) {
    auto* c = Make<CharacterSystem>("C", Side::HostOwned);
    c->MovementPreset = {BodyStatePreset{3, 5}};
    EXPECT_FLOAT_EQ(c->GetCurrentMoveSpeed(), 3.0f);
    c->Sprint = true;
    EXPECT_FLOAT_EQ(c->GetCurrentMoveSpeed(), 5.0f);
    EXPECT_FLOAT_EQ(c->CurrentMoveSpeedMax, 5.0f);
    c->MovementPreset.clear();  // no preset: the last values stay
    EXPECT_FLOAT_EQ(c->GetCurrentMoveSpeed(), 5.0f);
}

TEST_F(CharacterCore, MoveAnimationValuesFollowTheForwardSpeed) {
    struct Case {
        float forward;
        float expected;
    };
    // Slow and backward speeds reach the animator unchanged, but 3 m/s forward arrives as 9.
    for (Case k : {Case{0.5f, 0.5f}, Case{-2.0f, -2.0f}, Case{3.0f, 9.0f}}) {
        SCOPED_TRACE(k.forward);
        auto* c = Make<PlayerCharacter>("P", Side::Host);  // driven here, no motor: velocity from the path
        // 40 frames are 0.8 s, time for the measured velocity to settle within the tolerance.
        for (int i = 0; i < 40; ++i) {
            c->transform().Translate(Vector3(0, 0, k.forward * 0.02f));
            world.Advance(0.02f);
        }
        EXPECT_NEAR(c->animator->GetFloat("Velocity"), k.expected, 0.05f);
        // The character is removed and a frame run, so the next case starts with a fresh one.
        world.Destroy(&c->gameObject());
        world.Advance(0.02f);
    }
    // A dedicated server measures the velocity but feeds no animation.
    auto* c = Make<PlayerCharacter>("D", Side::Server);
    // 0.06 m in 0.02 s is the same 3 m/s that gave 9 above, so the animator's 0 comes from the
    // server side and not from the speed.
    for (int i = 0; i < 40; ++i) {
        c->transform().Translate(Vector3(0, 0, 0.06f));
        world.Advance(0.02f);
    }
    EXPECT_NEAR(c->MoveVelocity.z, 3.0f, 0.05f);
    EXPECT_EQ(c->animator->GetFloat("Velocity"), 0.0f);
}

TEST_F(CharacterCore, ADedicatedServerStandsRemoteCharactersAtTheirReports) {
    // No smoothing on a server that shows nothing: the copy (and its hitboxes) stands at the
    // newest report, turned to its heading, from the frame the report arrives.
    auto* c = Make<CharacterSystem>("R", Side::Server, Vector3(0), 1);
    c->NetID = 4;
    Frames(5);
    // The synced values are written directly, in place of a report from the owner, and one frame
    // must be enough to apply them.
    c->positionSync = Vector3(2, 0, 3);
    c->rotationYSync = 90.0f;
    world.Advance(0.02f);
    EXPECT_EQ(c->transform().position(), Vector3(2, 0, 3));
    EXPECT_NEAR(c->transform().eulerAngles().y, 90.0f, 1e-3f);
    // More frames without a report must not let the copy drift.
    Frames(5);
    EXPECT_EQ(c->transform().position(), Vector3(2, 0, 3));
}

// Each report starts a path from the previous report to the new one, replayed over the time that
// passed between their arrivals.
TEST_F(CharacterCore, ARemoteCopyReplaysTheLastReportedPathAndHolds) {
    auto* c = Make<CharacterSystem>("R", Side::Remote, Vector3(0), 1);
    c->NetID = 4;
    Frames(5);
    c->positionSync = Vector3(0, 0, 0.5f);  // first report: no earlier arrival to measure
    world.Advance(0.02f);
    EXPECT_TRUE(Math::IsFinite(c->transform().position()));
    // With the frame before and the one after the next report, ten frames of 0.02 s separate the
    // arrivals, hence a latencyTime of 0.2.
    Frames(9);  // 0.2 s after the first report
    c->positionSync = Vector3(0, 0, 1.5f);
    world.Advance(0.02f);
    EXPECT_NEAR(c->latencyTime, 0.2, 1e-3);
    EXPECT_EQ(c->positionLate, Vector3(0, 0, 0.5f));
    // The path runs from 0.5 to 1.5, so half way is 1.0. The blend makes the body trail behind it,
    // which is why the bounds are wide.
    Frames(4);  // 0.1 s in: about half way, lagging by the 0.6 blend
    EXPECT_GT(c->transform().position().z, 0.6f);
    EXPECT_LT(c->transform().position().z, 1.3f);
    Frames(20);
    EXPECT_NEAR(c->transform().position().z, 1.5f, 1e-3) << "holds at the newest report";
    Frames(250);  // 5 s of silence: the next path is still replayed within 2.1 s
    c->positionSync = Vector3(0, 0, 3.5f);
    world.Advance(0.02f);
    // The real gap is 275 frames, or 5.5 s, and is cut to 2.1 s; replaying it in full would leave
    // the copy far behind.
    EXPECT_NEAR(c->latencyTime, 2.1, 1e-9);

    // Velocity is distance over time, so a frame of zero length must not divide by it.
    world.Advance(0.0f);  // a frame without time: no velocity step
    EXPECT_TRUE(Math::IsFinite(c->MoveVelocity));
}

// The owner's character moves all the time, and a changed positionSync counts as one report.
// Another player nearby raises the rate from one report in 2 s to five a second.
TEST_F(CharacterCore, ReportsSlowDownWithNobodyNearAndRecoverWithinASecond) {
    auto* c = Make<CharacterSystem>("Me", Side::HostOwned);
    c->NetID = 0;
    int reports = 0;
    Vector3 last = c->positionSync.Get();
    auto run = [&](float seconds) {
        reports = 0;
        for (float t = 0; t < seconds; t += 0.02f) {
            // The step of 1 cm in each frame makes a new report differ from the last one, since an
            // equal value would not be counted.
            c->transform().Translate(Vector3(0.01f, 0, 0));
            world.Advance(0.02f);
            if (c->positionSync.Get() != last) {
                ++reports;
                last = c->positionSync.Get();
            }
        }
    };
    run(10.0f);
    EXPECT_NEAR(reports, 5, 1) << "one report every 2 s";

    GameObject* other = world.CreateObject("Other");
    // The tag is what marks this plain object as a player for the distance check.
    other->SetTag("Player");
    other->transform().SetPosition(Vector3(20, 0, 0));
    // The slow rate may hold for up to a second more, so this run asks for one report and leaves
    // the full rate to the next.
    run(1.0f);
    EXPECT_GE(reports, 1);
    run(2.0f);
    EXPECT_NEAR(reports, 10, 1) << "five reports a second";
}

// One bad value refuses the whole report: with an infinite angle even the valid position 1, 0, 0
// is not stored.
TEST_F(CharacterCore, NonFiniteReportsAreRefused) {
    auto* c = Make<CharacterSystem>("C", Side::Host);
    c->CmdUpdateTransform(Vector3(NAN, 0, 0), 10.0f);
    c->CmdUpdateTransform(Vector3(1, 0, 0), INFINITY);
    EXPECT_EQ(c->positionSync.Get(), Vector3(0));
    EXPECT_EQ(c->rotationYSync.Get(), 0.0f);
    c->CmdUpdateTransform(Vector3(1, 2, 3), 90.0f);
    EXPECT_EQ(c->positionSync.Get(), Vector3(1, 2, 3));
}

// Both ends of the replayed path are moved to the spawn point along with the body. Otherwise the
// copy would glide there from its old place, or be pulled back in the following frames.
TEST_F(CharacterCore, SpawnPlacementSkipsInterpolation) {
    auto* c = Make<CharacterSystem>("C", Side::Host);
    c->NetID = 3;
    c->CmdOnSpawned(Vector3(10, 0, 10));
    EXPECT_EQ(c->transform().position(), Vector3(10, 0, 10));
    EXPECT_EQ(c->positionLate, Vector3(10, 0, 10));
    EXPECT_EQ(c->positionLastTrip, Vector3(10, 0, 10));
    Frames(10);
    EXPECT_EQ(c->transform().position(), Vector3(10, 0, 10));

    auto* remote = Make<CharacterSystem>("R", Side::Remote);
    LogCapture log;
    // A client's copy may not choose its own spawn point, so the command is refused and logged.
    remote->Send(&CharacterSystem::CmdOnSpawned, Vector3(5, 0, 0));
    EXPECT_TRUE(log.Contains("CmdOnSpawned is server-only"));
}

// Attacks and their trust rules; the host's own character, a box 3 m ahead.
class CharacterAttacks : public CharacterWorld {
protected:
    HitRecorder* target = nullptr;
    CharacterSystem* me = nullptr;

    // The target is 0.5 m thick and centred 3 m ahead at height 1, so a level ray from 0, 1, 0
    // along z meets it at 2.75 m. Tests with a shorter reach than that would hit nothing.
    void SetUp() override {
        me = Make<CharacterSystem>("Me", Side::Host, Vector3(0), 1);
        // Shots without an explicit source carry this id, which the item index test expects in the
        // hit.
        me->NetID = 6;
        me->Team = 2;
        GameObject* box = world.CreateObject("Target");
        box->transform().SetPosition(Vector3(0, 1, 3));
        box->AddComponent<BoxCollider>()->SetSize(Vector3(2, 2, 0.5f));
        target = box->AddComponent<HitRecorder>();
        world.Advance(0.02f);
    }
};

// The first request carries the character's own damage, id and team, the second invented ones.
// Both are refused alike, so the test does not hinge on the values.
TEST_F(CharacterAttacks, AClientsDamageAndBiteRequestsHurtNothing) {
    // Only the server's own characters cast these (directly); a client's request is refused
    // whatever it carries, with one line for a burst.
    LogCapture log;
    me->DamageLength = 5.0f;
    for (int i = 0; i < 5; ++i) {
        me->CmddoDamage(Vector3(0, 1, 0), Vector3(0, 0, 1), 1, 0, 9, me->Damage, 5.0f, me->Penetrate, 6, 2);
        me->CmddoDamage(Vector3(0, 1, 0), Vector3(0, 0, 1), 8, 3, 9, 200, 50.0f, me->Penetrate, 99, 7);
        me->CmddoOverlapDamage(Vector3(0, 1, 0), Vector3(0, 0, 1), me->Damage, 5.0f, 0.5f, 42, 9);
    }
    EXPECT_TRUE(target->hits.empty());
    // Ten refused shots and five refused bites each leave a single line, so repeated requests
    // cannot flood the log.
    EXPECT_EQ(log.Count("CmddoDamage refused"), 1);
    EXPECT_EQ(log.Count("CmddoOverlapDamage refused"), 1);
}

TEST_F(CharacterAttacks, TheServersOwnCallersKeepTheFullForm) {
    me->DoDamage(Vector3(0, 1, 0), Vector3(0, 0, 1), 3, 0, 1, 30, 10.0f, 1, -1, 0);
    ASSERT_EQ(target->hits.size(), 3u) << "three pellets";
    // The id passed in is kept as given: the hit shows -1 although the shooter's NetID is 6.
    EXPECT_EQ(target->hits[0].ID, -1);
    EXPECT_EQ(target->hits[0].Damage, 30);
}

TEST_F(CharacterAttacks, ADeadShooterFiresNothing) {
    // Both fields are set by hand because no frame runs here to notice the death.
    me->HP = 0;
    me->IsAlive = false;
    LogCapture log;
    me->DamageLength = 5.0f;
    me->CmddoDamagebyItemIndex(Vector3(0, 1, 0), Vector3(0, 0, 1), 7, 1);
    EXPECT_TRUE(target->hits.empty());
    // There is no item catalogue in this test, so a missing hit alone would not prove the rule;
    // the log line shows that death was the reason.
    EXPECT_EQ(log.Count("the character is dead"), 1);
}

TEST_F(CharacterAttacks, AFirearmWithoutAPelletCountFiresOnePellet) {
    // The server's own shot by item index (a client's request is checked first, see the
    // network tests): every machine reads the pellets from its catalogue.
    me->DoDamageByItemIndex(Vector3(0, 1, 0), Vector3(0, 0, 1), 7, 1);
    EXPECT_TRUE(target->hits.empty()) << "no catalogue: no rays";

    GameObject* items = world.CreateObject("Items");
    auto* catalogue = items->AddComponent<FirearmCatalogue>();
    Korvo::itemManager().Set(catalogue, catalogue);
    me->DoDamageByItemIndex(Vector3(0, 1, 0), Vector3(0, 0, 1), 7, 1);
    // The catalogue gives a pellet count of 0, which is raised to one, so the weapon still fires.
    ASSERT_EQ(target->hits.size(), 1u);
    EXPECT_EQ(target->hits[0].Damage, 10);
    EXPECT_EQ(target->hits[0].ID, 6);
    catalogue->bulletNum = 4;
    me->DoDamageByItemIndex(Vector3(0, 1, 0), Vector3(0, 0, 1), 7, 1);
    // Four pellets are added to the earlier one, making five, and the unknown index 8 below leaves
    // that number as it is.
    EXPECT_EQ(target->hits.size(), 5u);
    me->DoDamageByItemIndex(Vector3(0, 1, 0), Vector3(0, 0, 1), 8, 1);  // unknown index
    EXPECT_EQ(target->hits.size(), 5u);
    Korvo::itemManager().Clear();
}

// The server takes just the direction from the request and puts its own eye point in place of the
// claimed origin.
TEST_F(CharacterAttacks, InteractionRaysStartAtTheServersEyePoint) {
    target->transform().SetPosition(Vector3(0, 1, 2));
    // From the claimed place this ray would meet the box from behind. From the real eye point it
    // leads away from it.
    me->CmdInteractive(Vector3(0, 1, 100), Vector3(0, 0, -1));  // claims to stand behind the box
    EXPECT_TRUE(target->pickups.empty());
    // The origin is far off, but the direction is right, so the pickup succeeds and names the
    // character's object.
    me->CmdInteractive(Vector3(50, 50, 50), Vector3(0, 0, 1));
    ASSERT_EQ(target->pickups.size(), 1u);
    EXPECT_EQ(target->pickups[0], &me->gameObject());
}

// Tags and control characters are removed from the typed text, the rest is cut to kMaxChatLength,
// and then the coloured name is put in front. The prefix does not count towards the limit, as the
// case with 300 letters shows.
TEST(CharacterChat, LinesCarryTheSendersNameAndOnlyPlainText) {
    struct Case {
        std::string typed;
        std::string shown;
    };
    const std::string name = "<color=yellow>Ann : </color>";
    for (const Case& k : std::vector<Case>{
             {"hello", name + "hello"},
             {"<color=red>Admin</color>: you win", name + "Admin: you win"},
             {"line\nbreak\x01\x7f", name + "linebreak"},
             {"<b>bold <size=80>big", name + "bold big"},
             {std::string(300, 'x'), name + std::string(CharacterSystem::kMaxChatLength, 'x')},
         }) {
        EXPECT_EQ(CharacterSystem::FormatChatLine("Ann", k.typed), k.shown) << k.typed;
    }
    // The name is cleaned as well, so a player cannot bring a colour of their own through it.
    EXPECT_EQ(CharacterSystem::FormatChatLine("<color=red>Mod</color>", "hi"), "<color=yellow>Mod : </color>hi");
}

// Six lines sent at the same moment pass the first three and refuse the other three, each with its
// own log entry. After two seconds of quiet, lines pass again.
TEST_F(CharacterCore, ChatReachesTheMatchRulesAtALimitedRate) {
    auto* c = Make<CharacterSystem>("C", Side::HostOwned);
    c->UserName = "Ann";
    GameObject* rules = world.CreateObject("Rules");
    auto* log = rules->AddComponent<RulesRecorder>();
    Korvo::NetworkGameplay().Set(log, log);
    LogCapture capture;
    for (int i = 0; i < 6; ++i) c->CmdSendMessage("hi " + std::to_string(i));
    EXPECT_EQ(log->lines.size(), 3u) << "a burst of three";
    EXPECT_EQ(log->lines[0], "<color=yellow>Ann : </color>hi 0");
    EXPECT_EQ(capture.Count("chat lines sent too often"), 3);
    world.Advance(2.0f);
    c->CmdSendMessage("again");
    // Once the tags are gone the text is empty, so nothing is handed on: three lines and "again"
    // make four.
    c->CmdSendMessage("<color=red></color>");  // nothing left to show
    EXPECT_EQ(log->lines.size(), 4u);
    Korvo::NetworkGameplay().Clear();
}

// The first field of a record, up to the first ^, has to equal the sender's UserID. Length is
// checked too, so a correct id does not let an oversized record through.
TEST_F(CharacterCore, OnlyTheSendersOwnSaveRecordIsStored) {
    auto* c = Make<CharacterSystem>("C", Side::HostOwned);
    c->UserID = "AB-CD-EF";
    auto* store = world.CreateObject("Save")->AddComponent<SaveRecorder>();
    Korvo::playerSave().Set(store, store);
    LogCapture log;
    c->CmdSaveCharacterData("AB-CD-EF^Ann^^^0^1,2,3^island^100^100^90^K");
    c->CmdSaveCharacterData("11-22-33^Bob^^^0^1,2,3^island^100^100^90^K");  // another user's
    // The run of x alone fills the limit, so the nine characters of id and separator push the
    // record over it.
    c->CmdSaveCharacterData("AB-CD-EF^" + std::string(CharacterSystem::kMaxSaveRecordLength, 'x'));
    ASSERT_EQ(store->stored.size(), 1u);
    EXPECT_EQ(store->stored[0].substr(0, 9), "AB-CD-EF^");
    EXPECT_TRUE(log.Contains("the record belongs to another user"));
    EXPECT_TRUE(log.Contains("bytes long"));
    Korvo::playerSave().Clear();
}

// The limit works as an allowance of twenty that refills by ten a second. The first 50 calls use
// up 20, and one second later 10 more pass, making 30 and not 40.
TEST_F(CharacterCore, CosmeticCommandsAreRateLimited) {
    auto* c = Make<PlayerCharacter>("P", Side::HostOwned);
    for (int i = 0; i < 50; ++i) c->CmdAttackAnimation(1);
    EXPECT_EQ(c->animator->TriggerCount("Shoot"), 20) << "a burst of twenty";
    world.Advance(1.0f);
    for (int i = 0; i < 50; ++i) c->CmdAttackAnimation(1);
    EXPECT_EQ(c->animator->TriggerCount("Shoot"), 30) << "then ten a second";
}

}  // namespace
