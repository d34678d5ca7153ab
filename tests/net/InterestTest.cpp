// Interest management over loopback with the shipped player template and the battle-royale
// rules: a dedicated server and remote clients whose characters stand on a floor and walk
// through their own motors. Each client has its own character, the characters near it and
// the always-relevant rules (registry and scores); characters far off come and go as they
// walk, and deaths far off still reach every registry and kill-text list.

#include <gtest/gtest.h>

#include "characters/PlayerCharacter.h"
#include "match/MatchBed.h"
#include "net/PlayersManager.h"
#include "support/LogCapture.h"
#include "platform/physics/BoxCollider.h"

namespace {

constexpr float kRadius = 20.0f;

class Interest : public ::testing::Test {
protected:
    static inline const std::vector<TemplateRef> kTemplates = {{"match/BattleRoyaleTest"}, {"characters/Player"}, {"match/BattleRoyale"},
                                                                {"match/DeathMatch"},       {"match/Sandbox"}};

    static void Setup(World& w) {
        MatchBed::Setup(w);
        GameObject* floor = w.CreateObject("Floor");
        floor->transform().SetPosition({0, -0.5f, 0});
        floor->AddComponent<BoxCollider>()->SetSize({1000, 1, 1000});
    }

    NetTestBed bed{"NetworkManager", &Interest::Setup};
    BattleRoyaleGamePlay* rules = nullptr;

    void SetUp() override {
        auto& server = bed.StartServer(false);
        WorldScope scope(*server.world);
        server.manager->StopServer();  // again with room for every client of this address
        server.manager->maxConnections = server.manager->maxConnectionsPerAddress = 8;
        server.manager->StartServer();
        server.manager->spawnPrefabs = kTemplates;
        server.manager->interestRadius = kRadius;
        GameObject* o = server.world->Instantiate("match/BattleRoyaleTest");
        rules = o->GetComponent<BattleRoyaleGamePlay>();
        // The battle (players take damage only then) starts at once, in a harmless zone.
        rules->CountdownToPlane = 0.2f;
        rules->DeadAreas = {DeadArea{1000.0f, 1.0f, 2000.0f, 0}};
        server.manager->Spawn(o);
    }

    struct Player {
        NetTestBed::Peer* peer = nullptr;
        ConnectionId connection = 0;
        PlayerCharacter* character = nullptr;  // the server's
    };

    // A client whose player character stands at `at` (facing `yaw` degrees), made the way
    // the session makes player objects.
    Player Join(const Vector3& at, float yaw = 0.0f) {
        const size_t before = bed.server.manager->Connections().size();
        Player p;
        p.peer = &bed.AddClient();
        p.peer->manager->spawnPrefabs = kTemplates;
        EXPECT_TRUE(bed.Pump([&] {
            auto ids = bed.server.manager->Connections();
            return ids.size() > before && bed.server.manager->IsReady(ids.back());
        }));
        p.connection = bed.server.manager->Connections().back();
        MatchBed::Game(*p.peer)->PlayerNetID = static_cast<int>(p.connection);
        WorldScope scope(*bed.server.world);
        GameObject* o = bed.server.world->Instantiate("characters/Player", at, Math::Euler({0, yaw, 0}));
        p.character = o->GetComponent<PlayerCharacter>();
        p.character->NetID = static_cast<int>(p.connection);
        bed.server.manager->AddPlayerForConnection(p.connection, o);
        rules->playersManager->UpdatePlayerInfo(static_cast<int>(p.connection), 0, 0, "P" + std::to_string(p.connection),
                                                "", "", true);
        EXPECT_TRUE(bed.Pump([&] { return Copy(p, p) && MatchBed::ConnectBadges(*p.peer); }));
        return p;
    }

    // `whose` character as `on`'s machine has it, or nullptr.
    static PlayerCharacter* Copy(const Player& on, const Player& whose) {
        NetworkIdentity* identity = on.peer->manager->FindIdentity(whose.character->netId());
        return identity ? identity->GetComponent<PlayerCharacter>() : nullptr;
    }

    // Every owning client walks its character in `direction` for up to `frames`, until `done`.
    bool Walk(const std::vector<std::pair<Player*, Vector3>>& walkers, const std::function<bool()>& done, int frames) {
        auto steer = [&](const Vector3& scale) {
            for (auto& [p, direction] : walkers) {
                WorldScope scope(*p->peer->world);
                if (PlayerCharacter* own = Copy(*p, *p)) {
                    own->Sprint = true;
                    own->MoveTo(direction * scale);
                }
            }
        };
        const bool reached = bed.Pump(
            [&] {
                steer(Vector3(1));
                return done();
            },
            frames);
        steer(Vector3(0));
        return reached;
    }

    static float Gap(const Player& a, const Player& b) {
        const Vector3 d = a.character->transform().position() - b.character->transform().position();
        return std::hypot(d.x, d.z);
    }
};

TEST_F(Interest, FarCharactersAppearWithTheirCurrentStateAndLeaveAsTheyWalk) {
    Player a = Join({0, 0, 0});
    Player b = Join({50, 0, 0});
    bed.PumpFrames(20);
    EXPECT_EQ(Copy(a, b), nullptr) << "50 m apart with a 20 m radius";
    EXPECT_EQ(Copy(b, a), nullptr);
    ASSERT_NE(MatchBed::Rules(*a.peer), nullptr) << "the match rules reach every client";

    {
        WorldScope scope(*bed.server.world);
        b.character->HP = 55;  // changes while a cannot see b
    }
    ASSERT_TRUE(Walk({{&a, {1, 0, 0}}, {&b, {-1, 0, 0}}}, [&] { return Copy(a, b) && Copy(b, a); }, 600))
        << "gap " << Gap(a, b);
    EXPECT_LE(Gap(a, b), kRadius + 2.0f);
    PlayerCharacter* bOnA = Copy(a, b);
    PlayerCharacter* aOnB = Copy(b, a);
    EXPECT_EQ(bOnA->HP.Get(), 55) << "the state of now, not of when it was last seen";
    EXPECT_EQ(bOnA->NetID.Get(), static_cast<int>(b.connection));
    EXPECT_FALSE(bOnA->hasAuthority()) << "someone else's character";
    EXPECT_FALSE(bOnA->isLocalPlayer());
    EXPECT_TRUE(Copy(a, a)->hasAuthority());
    EXPECT_EQ(aOnB->NetID.Get(), static_cast<int>(a.connection));
    EXPECT_LT(Math::Distance(bOnA->transform().position(), b.character->transform().position()), 1.5f);

    ASSERT_TRUE(Walk({{&a, {-1, 0, 0}}, {&b, {1, 0, 0}}}, [&] { return !Copy(a, b) && !Copy(b, a); }, 600))
        << "gap " << Gap(a, b);
    EXPECT_GT(Gap(a, b), kRadius) << "removed once out of range";
    EXPECT_TRUE(Copy(a, a) && Copy(b, b)) << "its own character stays with each client";

    // A late joiner far from both has its own character and the rules, nothing else.
    Player late = Join({0, 0, 300});
    bed.PumpFrames(20);
    EXPECT_EQ(Copy(late, a), nullptr);
    EXPECT_EQ(Copy(late, b), nullptr);
    ASSERT_NE(MatchBed::Rules(*late.peer), nullptr);
    EXPECT_EQ(MatchBed::Rules(*late.peer)->playersManager->PlayerList.size(), 3u);
    EXPECT_FALSE(bed.server.manager->IsObserver(late.connection, a.character->netId()));
}

TEST_F(Interest, AKillOutOfSightStillReachesTheRegistryAndKillTextsOfEveryClient) {
    Player far = Join({0, 0, 0});
    Player victim = Join({60, 0, 0});
    Player killer = Join({61, 0, 0}, -90.0f);  // facing the victim, a metre away
    bed.PumpFrames(20);
    ASSERT_NE(Copy(killer, victim), nullptr);
    ASSERT_EQ(Copy(far, victim), nullptr);
    ASSERT_EQ(Copy(far, killer), nullptr);
    {
        WorldScope scope(*bed.server.world);
        victim.character->HP = victim.character->Damage;  // one blow left
    }
    ASSERT_TRUE(bed.Pump([&] {
        return MatchBed::Game(bed.server)->IsBattleStart && MatchBed::Rules(*far.peer)->playersManager->PlayerList.size() == 3;
    }));
    {
        // A melee blow cast by the server (clients may not ask the server for raw damage).
        WorldScope scope(*bed.server.world);
        killer.character->DoDamage();
    }
    ASSERT_TRUE(bed.Pump([&] { return MatchBed::Badges(*far.peer)->badges.size() == 1; })) << "the kill text";
    EXPECT_EQ(victim.character->HP.Get(), 0);
    EXPECT_EQ(MatchBed::Badges(*far.peer)->badges[0].Killer, "P" + std::to_string(killer.connection));
    EXPECT_EQ(MatchBed::Badges(*far.peer)->badges[0].Victim, "P" + std::to_string(victim.connection));
    ASSERT_TRUE(bed.Pump([&] {
        PlayersManager* registry = MatchBed::Rules(*far.peer)->playersManager.Get();
        return registry->GetPlayerData(static_cast<int>(victim.connection)).Dead == 1 &&
               registry->GetPlayerData(static_cast<int>(killer.connection)).Score == 1;
    })) << "the registry text of a client that sees neither";
    EXPECT_EQ(Copy(far, victim), nullptr) << "still out of its interest";
}

TEST_F(Interest, ADeadPlayerSeesAroundItsKillerAfterItsBodyIsGone) {
    Player victim = Join({0, 0, 0});
    Player killer = Join({1, 0, 0}, -90.0f);  // facing the victim, a metre away
    Player watched = Join({45, 0, 0});        // out of the victim's sight, not of the killer's path
    bed.PumpFrames(20);
    ASSERT_EQ(Copy(victim, watched), nullptr);
    {
        WorldScope scope(*bed.server.world);
        victim.character->HP = victim.character->Damage;
    }
    ASSERT_TRUE(bed.Pump([&] { return MatchBed::Game(bed.server)->IsBattleStart; }));
    const NetworkId body = victim.character->netId();
    const NetworkId killerId = killer.character->netId(), watchedId = watched.character->netId();
    {
        WorldScope scope(*bed.server.world);
        killer.character->DoDamage();
    }
    ASSERT_TRUE(bed.Pump([&] { return victim.character->HP.Get() == 0; }));
    ASSERT_TRUE(bed.Pump([&] { return bed.server.manager->ViewpointOf(victim.connection) == &killer.character->gameObject(); }))
        << "the dead player spectates its killer";
    // The killer walks off; the dead player's machine follows it to the third character.
    ASSERT_TRUE(Walk({{&killer, {1, 0, 0}}}, [&] { return victim.peer->manager->FindIdentity(watchedId) != nullptr; }, 900))
        << "killer at " << killer.character->transform().position().x;
    ASSERT_TRUE(bed.Pump([&] { return bed.server.manager->FindIdentity(body) == nullptr; }, 3000))
        << "the body is removed after a while";
    bed.PumpFrames(30);
    EXPECT_NE(victim.peer->manager->FindIdentity(killerId), nullptr) << "still sees around the one it spectates";
    EXPECT_NE(victim.peer->manager->FindIdentity(watchedId), nullptr);
    ASSERT_NE(MatchBed::Rules(*victim.peer), nullptr);

    // The killer dies in turn (a blow the server deals): the spectator moves on to the
    // nearest one left.
    {
        WorldScope scope(*bed.server.world);
        killer.character->DoApplyDamage(killer.character->HPmax, {0, 0, 1}, static_cast<int>(watched.connection), 0);
    }
    ASSERT_TRUE(bed.Pump([&] { return bed.server.manager->ViewpointOf(victim.connection) == &watched.character->gameObject(); }));
    bed.PumpFrames(30);
    EXPECT_NE(victim.peer->manager->FindIdentity(watchedId), nullptr);
}

TEST_F(Interest, EveryModesRulesReachAFarClient) {
    Player p = Join({0, 0, 0});
    for (const char* rulesTemplate : {"match/BattleRoyale", "match/DeathMatch", "match/Sandbox"}) {
        SCOPED_TRACE(rulesTemplate);
        NetworkId id = 0;
        {
            WorldScope scope(*bed.server.world);
            GameObject* o = bed.server.world->Instantiate(rulesTemplate, Vector3(500, 0, 500));
            ASSERT_NE(o, nullptr);
            bed.server.manager->Spawn(o);
            id = o->GetComponent<NetworkIdentity>()->netId;
        }
        ASSERT_TRUE(bed.Pump([&] { return p.peer->manager->FindIdentity(id) != nullptr; }, 100))
            << "rules 700 m away from the only client";
        EXPECT_NE(p.peer->manager->FindIdentity(id)->GetComponent<PlayersManager>(), nullptr) << "with the registry";
    }
}

// The shipped character's commands carry their bounds: a value outside them is refused by
// the dispatcher, with one line naming the parameter, before the body runs.
TEST_F(Interest, AShippedCommandOutsideItsDeclaredRangeIsRefusedBeforeItsBody) {
    Player p = Join({0, 0, 0});
    LogCapture log;
    {
        WorldScope scope(*p.peer->world);
        PlayerCharacter* own = Copy(p, p);
        own->Send(&CharacterSystem::CmddoDamagebyItemIndex, own->EyePoint(), Vector3(0, 0, 1), -5, std::uint8_t{0});
        own->Send(&CharacterSystem::CmddoDamagebyItemIndex, own->EyePoint(), Vector3(0, 0, 3), 0, std::uint8_t{0});
        own->Send(&CharacterSystem::CmdSendMessage, std::string(600, 'a'));
    }
    bed.PumpFrames(20);
    EXPECT_EQ(log.Count("refused: parameter itemid = -5 outside [0, 65535]"), 1);
    EXPECT_EQ(log.Count("refused: parameter direction = 3 outside [-1.01, 1.01]"), 1);
    EXPECT_EQ(log.Count("refused: parameter text = 600 outside [0, 480]"), 1);
    EXPECT_EQ(log.Count("CmddoDamagebyItemIndex refused for"), 0) << "the body never ran";
}

}  // namespace
