// What a client says about itself does not decide who it is on the server. A match with Ann
// and Bo runs; for each abuse a third client joins late and sends the forged command from
// its own connector (or lobby player). Each is refused with a server line naming its
// connection, and nothing changes: the characters, their owners and the registry.

#include <functional>

#include <gtest/gtest.h>

#include "SessionBed.h"
#include "match/NetworkGameplayManager.h"
#include "net/PlayerConnector.h"
#include "net/PlayerIdentity.h"
#include "net/PlayersManager.h"
#include "platform/net/NetworkIdentity.h"
#include "support/LogCapture.h"

namespace {

// Judges each refusal from outside, by the server's warnings and by comparing its state before and
// after the forged command. In the match test each row takes a baseline, joins a new client, waits
// until its identification is settled, sends the forgery, pumps frames so that it arrives, and
// compares. The lobby test never starts a match: it sends updates from Bo's own lobby player and
// reads the server's copy of it. Commands go out from the client's world, while results are read
// on the server.
class IdentityAbuse : public ::testing::Test, protected SessionBed {
protected:
    // Null until the client's own connector has appeared in its world, so callers poll it while
    // pumping frames.
    static PlayerConnector* OwnConnector(NetTestBed::Peer& p) {
        for (PlayerConnector* c : p.world->FindObjectsOfType<PlayerConnector>())
            if (c->isLocalPlayer()) return c;
        return nullptr;
    }
    // Returns the registry's serialized text as a copy, so an earlier result can be compared after
    // the server has moved on. The scope makes the lookup find the server's rules and not a
    // client's; without rules or a players manager the result is empty.
    std::string Registry() {
        WorldScope scope(*bed.server.world);
        NetworkGameplayManager* rules = Korvo::NetworkGameplay().Get();
        return rules && rules->playersManager ? rules->playersManager->PlayersData.Get() : "";
    }
    struct Owners {
        std::int64_t ann, bo;
        int characters;
        bool operator==(const Owners&) const = default;
    };
    // Needs both characters to exist on the server, as neither lookup is checked for null. A
    // changed owner shows in the ids, an extra or lost character in the count.
    Owners Snapshot() {
        return {CharacterOf(bed.server, "A-1-1")->connectionToClient(), CharacterOf(bed.server, "B-2-2")->connectionToClient(),
                CountCharacters(bed.server)};
    }
};

TEST_F(IdentityAbuse, ForgedClaimsAreRefusedAndChangeNothing) {
    StartMatchWithAnnAndBo();
    ASSERT_TRUE(ann && bo && CharacterOf(bed.server, "A-1-1") && CharacterOf(bed.server, "A-1-1")->connectionToClient() > 0);
    const NetworkId annCharacter = CharacterOf(bed.server, "A-1-1")->netId();
    const std::string secret = PlayerIdentity::DeviceSecret();

    struct Case {
        // Each row has its own user id except the first, whose borrowed id is the abuse itself. A
        // null forge means that joining is already the forged act. The refusal is a part of the
        // expected warning's text.
        const char* what;
        std::string userId;  // the late joiner's own user id (what its connector identifies with)
        std::function<void(PlayerConnector&)> forge;  // sent once the connector is identified (or not)
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {"identifying with a user id another connection holds", "A-1-1", nullptr, "user A-1-1 is connected as connection"},
        {"identifying twice", "M-1", [&](PlayerConnector& c) {
             // The secret is the real one, so the row tests the second identification and not a
             // wrong secret.
             c.Send(&PlayerConnector::CmdTellServerMyInfo, 1, std::string("Ann"), std::string(""), std::string(""),
                    std::string("A-1-1"), secret);
         }, "already identified"},
        {"claiming another user's character", "M-2", [&](PlayerConnector& c) {
             c.Send(&PlayerConnector::CmdRequestAuthorizedCharacter, std::string("A-1-1"), 1);
         }, "the user id is not the one it identified with"},
        {"claiming its own id's character reserved for another connection", "M-3", [&](PlayerConnector& c) {
             // The id is the sender's own, so this claim gets past the check that stops the row
             // above and fails only because nothing is reserved for this connection.
             c.Send(&PlayerConnector::CmdRequestAuthorizedCharacter, std::string("M-3"), 1);
         }, "no character waits for connection"},
        {"a character for an empty user id", "M-4", [&](PlayerConnector& c) {
             c.Send(&PlayerConnector::CmdRequestSpawnPlayer, Vector3(0), 1, std::string(""), std::string("X"), 0,
                    std::string(""), -1);
         }, "an empty user id"},
        {"a character under another player's user id", "M-5", [&](PlayerConnector& c) {
             c.Send(&PlayerConnector::CmdRequestSpawnPlayer, Vector3(0), 1, std::string("A-1-1"), std::string("X"), 0,
                    std::string(""), -1);
         }, "held by connection"},
        {"a team the battle royale does not offer", "M-6", [&](PlayerConnector& c) {
             // Id and position are ordinary here, which leaves the team number as the reason for
             // the refusal.
             c.Send(&PlayerConnector::CmdRequestSpawnWithTeam, Vector3(0), 1, std::string("M-6"), std::string("X"), 0,
                    std::string(""), std::uint8_t{7}, -1);
         }, "team 7 is not offered"},
        {"telling the server another's character is its own", "M-7", [&](PlayerConnector& c) {
             // Names a character that really exists, so the refusal rests on ownership and not on
             // an unknown object.
             c.Send(&PlayerConnector::CmdTellServerMyCharacter, annCharacter);
         }, "is not its character"},
    };

    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Taken before the join, so a character gained merely by joining would also count as a
        // change.
        const Owners before = Snapshot();
        const std::string registryBefore = Registry();
        // A new capture for each row keeps an earlier row's warning from satisfying this one.
        LogCapture log;
        auto& mallory = Join("Mallory", test.userId);
        // Its connector asks for nothing by itself: only the forged command is sent.
        ASSERT_TRUE(bed.Pump(
            [&] {
                PlayerConnector* c = OwnConnector(mallory);
                // Set inside the polled condition, so automatic spawning is switched off at the
                // first check that sees the connector.
                if (c) c->AutoSpawn = false;
                // ConnectID stays -1 until the server accepts the identification. The row without
                // a forge never gets that far, so it waits for the logged refusal instead.
                return c && (test.forge ? c->ConnectID.Get() != -1 : log.Contains("CmdTellServerMyInfo refused"));
            },
            400));
        // Relies on the newest connection standing last in the list.
        const std::int64_t malloryConnection = Net().Connections().back();
        const std::string registryJoined = Registry();
        if (test.forge) {
            WorldScope scope(*mallory.world);
            test.forge(*OwnConnector(mallory));
        }
        bed.PumpFrames(30);

        EXPECT_GE(log.Count(LogKind::Warning, test.refusal), 1) << "no refusal \"" << test.refusal << "\"";
        EXPECT_GE(log.Count(LogKind::Warning, "connection " + std::to_string(malloryConnection)), 1)
            << "the refusal names the connection";
        EXPECT_EQ(Snapshot(), before) << "characters and owners unchanged";
        // An accepted identification may itself alter the registry, so rows with a forge compare
        // with the text taken after joining. The refused join must leave the text from before it.
        EXPECT_EQ(Registry(), test.forge ? registryJoined : registryBefore) << "registry unchanged by the abuse";
        EXPECT_EQ(CharacterOf(bed.server, "A-1-1")->UserName.Get(), "Ann");
        WorldScope scope(*mallory.world);
        mallory.manager->StopClient();
    }
}

TEST_F(IdentityAbuse, LobbyUpdatesKeepIdsUniqueAndNamesClean) {
    GameNetwork& server = Server();
    Join("Ann", "A-1-1");
    auto& bo = Join("Bo", "B-2-2");
    ASSERT_TRUE(bed.Pump([&] { return LobbyReady(2); }, 600));
    PlayerLobby* boOwn = nullptr;
    // Bo's world holds copies of both lobby players, and only the one he has authority over can
    // send his commands.
    for (PlayerLobby* p : bo.world->FindObjectsOfType<PlayerLobby>())
        if (p->hasAuthority()) boOwn = p;
    ASSERT_NE(boOwn, nullptr);
    PlayerLobby* boOnServer = nullptr;
    for (PlayerLobby* p : server.LobbyPlayers())
        if (p->PlayerID.Get() == "B-2-2") boOnServer = p;
    ASSERT_NE(boOnServer, nullptr);
    const std::string secret = PlayerIdentity::DeviceSecret();

    LogCapture log;
    WorldScope scope(*bo.world);
    // Each of the three updates has one wrong part: another player's id, a preset that does not
    // exist, then a false secret. Each warning is therefore expected exactly once, and Bo's id and
    // preset must stay as they were.
    boOwn->Send(&PlayerLobby::CmdUpdatePlayerInfo, std::string("Bo"), 0, std::string("A-1-1"), secret);
    boOwn->Send(&PlayerLobby::CmdUpdatePlayerInfo, std::string("Bo"), 5, std::string("B-2-2"), secret);
    boOwn->Send(&PlayerLobby::CmdUpdatePlayerInfo, std::string("Bo"), 0, std::string("B-2-2"), std::string("forged"));
    bed.PumpFrames(20);
    EXPECT_EQ(log.Count(LogKind::Warning, "belongs to another lobby player"), 1);
    EXPECT_EQ(log.Count(LogKind::Warning, "no character preset 5"), 1);
    EXPECT_EQ(log.Count(LogKind::Warning, "came with another device secret"), 1);
    EXPECT_EQ(boOnServer->PlayerID.Get(), "B-2-2");
    EXPECT_EQ(boOnServer->CharacterIndex.Get(), 0);

    // Names lose the registry's separators, rich-text brackets and control characters.
    boOwn->Send(&PlayerLobby::CmdUpdatePlayerInfo, std::string("<b>B|o,^</b>\x01"), 0, std::string("B-2-2"), secret);
    bed.PumpFrames(10);
    // Dropping <, >, |, the comma, ^ and \x01 leaves b, B, o and /b. The slash is kept, so the
    // tags lose their brackets but not their letters.
    EXPECT_EQ(boOnServer->playerName.Get(), "bBo/b");
    boOwn->Send(&PlayerLobby::CmdNameChanged, std::string(" <>|, "));
    bed.PumpFrames(10);
    // Nothing but separators, brackets and spaces was sent, so no name remains and the server
    // builds one from the connection id, such as Guest2 for connection 2.
    EXPECT_EQ(boOnServer->playerName.Get(), "Guest" + std::to_string(boOnServer->connectionToClient()));
}

}  // namespace
