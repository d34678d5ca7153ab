// The session manager on a server without a client of its own and two remote players over
// loopback: the lobby, the countdown frames, the begin message, the play scene, the match
// rules and one character per lobby player, each claimed by its own connection; the
// registry's names; the lobby helpers; the kick that also drops the connection.

#include <gtest/gtest.h>

#include "SessionBed.h"
#include "match/NetworkGameplayManager.h"
#include "net/PlayerConnector.h"
#include "net/PlayersManager.h"
#include "platform/net/NetworkIdentity.h"
#include "support/LogCapture.h"

namespace {

class Session : public ::testing::Test, protected SessionBed {};

TEST_F(Session, LobbyToMatchClaimsOneCharacterPerPlayer) {
    LogCapture log;
    GameNetwork& server = Server();
    auto& ann = Join("Ann", "A-1-1");
    auto& bo = Join("Bo", "B-2-2");
    ASSERT_TRUE(bed.Pump([&] { return LobbyReady(2); }, 600));

    EXPECT_EQ(server.Phase(), SessionPhase::Lobby);
    EXPECT_EQ(server.StateOf(server.Connections().at(0)), ConnectionState::Ready);
    server.AssignPlayersToSpawn(server.LobbyPlayers());
    ASSERT_EQ(server.playerWaitingSpawn.size(), 2u);
    ASSERT_TRUE(server.StartServerGame());
    EXPECT_TRUE(server.startingServer);
    EXPECT_TRUE(server.StartServerGame()) << "a running countdown is not started twice";
    ASSERT_TRUE(bed.Pump([&] { return server.networkSceneName() == "island"; }, 100));
    // One second of 0.02 s frames: 0 after the first frame, -1 when the time runs out, then
    // the final 0 with the begin message and the scene change on that frame.
    ASSERT_TRUE(bed.Pump([&] { return ann.world->ActiveSceneName() == "island"; }, 100));
    const auto lobbyCopies = ann.world->FindObjectsOfType<PlayerLobby>();
    ASSERT_EQ(lobbyCopies.size(), 2u);
    for (PlayerLobby* p : lobbyCopies) EXPECT_EQ(p->Countdowns, (std::vector<int>{0, -1, 0}));

    ASSERT_TRUE(bed.Pump(
        [&] {
            CharacterSystem* a = CharacterOf(ann, "A-1-1");
            CharacterSystem* b = CharacterOf(bo, "B-2-2");
            return a && b && a->hasAuthority() && b->hasAuthority();
        },
        600));
    EXPECT_EQ(log.Count("Game is begin.."), 2);
    EXPECT_EQ(log.Count("Player Authorized"), 2);
    EXPECT_EQ(ann.world->ActiveSceneName(), "island");
    EXPECT_EQ(bo.world->ActiveSceneName(), "island");
    EXPECT_EQ(CountCharacters(bed.server), 2) << "one character per lobby player";
    // Spawning and claiming sends no command for a character its sender does not own (yet),
    // and the server does not send commands to itself.
    EXPECT_EQ(log.Count("does not own"), 0);
    EXPECT_EQ(log.Count("called on server"), 0);

    // Each owns its own, under its connection id; neither owns the other's.
    CharacterSystem* annOnServer = CharacterOf(bed.server, "A-1-1");
    CharacterSystem* boOnServer = CharacterOf(bed.server, "B-2-2");
    ASSERT_TRUE(annOnServer && boOnServer);
    EXPECT_EQ(annOnServer->NetID.Get(), static_cast<int>(annOnServer->connectionToClient()));
    EXPECT_EQ(boOnServer->NetID.Get(), static_cast<int>(boOnServer->connectionToClient()));
    EXPECT_NE(annOnServer->connectionToClient(), boOnServer->connectionToClient());
    EXPECT_FALSE(CharacterOf(ann, "B-2-2")->hasAuthority());
    EXPECT_EQ(annOnServer->UserName.Get(), "Ann");

    // The registry reaches both clients with both names.
    ASSERT_TRUE(bed.Pump(
        [&] {
            WorldScope scope(*bo.world);
            NetworkGameplayManager* rules = Korvo::NetworkGameplay().Get();
            return rules && rules->playersManager && rules->playersManager->PlayerList.size() == 2;
        },
        200));
    {
        WorldScope scope(*bo.world);
        const PlayersManager& registry = *Korvo::NetworkGameplay()->playersManager;
        EXPECT_EQ(registry.GetPlayerData(annOnServer->NetID.Get()).Name, "Ann");
        EXPECT_EQ(registry.GetPlayerData(boOnServer->NetID.Get()).Name, "Bo");
    }
    EXPECT_TRUE(bed.server.world->FindObjectsOfType<PlayerConnector>().empty()) << "connectors go after the claim";

    // The phases: in the match, each player plays; a lobby command is refused by the
    // dispatcher; the zone's end is "after the match"; EndMatch disconnects everybody.
    EXPECT_EQ(server.Phase(), SessionPhase::InMatch);
    EXPECT_EQ(server.StateOf(static_cast<ConnectionId>(annOnServer->connectionToClient())), ConnectionState::Playing);
    {
        WorldScope scope(*ann.world);
        for (PlayerLobby* p : ann.world->FindObjectsOfType<PlayerLobby>())
            if (p->hasAuthority()) p->Send(&PlayerLobby::CmdNameChanged, std::string("Renamed"));
    }
    bed.PumpFrames(10);
    EXPECT_EQ(log.Count(LogKind::Warning, "CmdNameChanged from connection"), 1);
    EXPECT_EQ(log.Count(LogKind::Warning, "not in this phase of the session"), 1);
    ASSERT_TRUE(bed.Pump([&] { return server.Phase() == SessionPhase::AfterMatch; }, 1500)) << "the short zone ends it";
    EXPECT_EQ(server.StateOf(static_cast<ConnectionId>(annOnServer->connectionToClient())), ConnectionState::Spectating);
    {
        WorldScope scope(*bed.server.world);
        server.EndMatch();
    }
    ASSERT_TRUE(bed.Pump([&] { return !ann.manager->isClientActive() && !bo.manager->isClientActive(); }, 200));
}

TEST_F(Session, LobbyHelpersAndTheKick) {
    GameNetwork& server = Server();
    auto& ann = Join("Ann", "A-1-1");
    ASSERT_TRUE(bed.Pump([&] { return LobbyReady(1); }, 600));
    {
        WorldScope scope(*bed.server.world);
        EXPECT_TRUE(server.IsOnLobby(""));
        EXPECT_TRUE(server.IsOnLobby("lobby"));
        EXPECT_FALSE(server.IsOnLobby("island"));
        EXPECT_FALSE(server.SetPort(0));
        EXPECT_FALSE(server.SetPort(65536));
        EXPECT_TRUE(server.SetPort(7777));
    }
    // Only lobby players with a user id wait for a character; a second call replaces the list.
    PlayerLobby* annLobby = server.LobbyPlayers().at(0);
    server.AssignPlayersToSpawn({annLobby, annLobby});
    EXPECT_EQ(server.playerWaitingSpawn.size(), 2u);
    annLobby->PlayerID = "";
    server.AssignPlayersToSpawn({annLobby});
    EXPECT_TRUE(server.playerWaitingSpawn.empty());

    LogCapture log;
    server.KickPlayer(server.Connections().at(0));
    ASSERT_TRUE(bed.Pump([&] { return server.Connections().empty(); }, 200)) << "the server drops the kicked connection";
    EXPECT_EQ(log.Count("Kicked by Server"), 1);
    EXPECT_FALSE(ann.manager->isClientActive());
    EXPECT_EQ(Net(ann).lastClientEnd, "kicked by the server");
}

}  // namespace
