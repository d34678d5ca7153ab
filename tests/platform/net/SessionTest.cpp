/*
 * Runs a server and real clients over loopback and checks what each side ends up with: spawned
 * objects, field updates, commands, broadcasts, custom messages, disconnects, scene changes and
 * the lobby. A test changes something in one world, pumps frames until the other side shows the
 * effect, then checks the details. Code that acts for one peer runs inside a WorldScope of that
 * peer's world, because all the worlds share the process. The scene tests also write their own
 * data folder and point the global asset directory at it until they finish.
 */
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "SessionTestTypes.h"
#include "platform/assets/Assets.h"
#include "platform/net/NetTransport.h"
#include "platform/net/NetWriter.h"
#include "platform/net/NetworkLobbyManager.h"
#include "platform/net/NetworkLobbyPlayer.h"
#include "platform/scene/TemplateLibrary.h"
#include "support/LogCapture.h"
#include "support/NetTestBed.h"

namespace {

void AddTemplates(World& world) {
    world.Templates().Add("net/Crate", R"({"name": "Crate", "components": [{"type": "NetworkIdentity"}, {"type": "Crate"}]})");
    world.Templates().Add("net/Armoured",
                          R"({"name": "Armoured", "components": [{"type": "NetworkIdentity"}, {"type": "ArmouredCrate"}]})");
}

// Server pointers and client copies are separate objects in separate worlds, matched by network
// id. Tests change the server's crate and read the copy that ClientCrate finds.
class Session : public ::testing::Test {
protected:
    NetTestBed bed{"NetworkManager", AddTemplates};

    NetTestBed::Peer& Client(size_t i = 0) { return bed.clients[i]; }

    NetTestBed::Peer& Join() {
        auto& c = bed.AddClient();
        // Set right after the client is added and before frames are pumped, so the client knows
        // these templates by the time spawn messages arrive.
        c.manager->spawnPrefabs = {{"net/Crate"}, {"net/Armoured"}};
        EXPECT_TRUE(bed.Pump([&] { return bed.server.manager->IsReady(LastConnection()); }));
        return c;
    }
    ConnectionId LastConnection() {
        auto ids = bed.server.manager->Connections();
        // Waits call this before any client has connected, so an empty list gives a placeholder id
        // instead of calling back() on nothing.
        return ids.empty() ? 9999 : ids.back();
    }
    // The server's crate, spawned with an owner.
    Crate* SpawnCrate(std::int64_t owner = -1, const char* templ = "net/Crate") {
        WorldScope scope(*bed.server.world);
        GameObject* o = bed.server.world->Instantiate(templ);
        bed.server.manager->Spawn(o, owner);
        return o->GetComponent<Crate>();
    }
    // Gives null both while the client lacks the object and after it was removed, so waits can use
    // it for either.
    Crate* ClientCrate(NetTestBed::Peer& peer, NetworkId id) {
        NetworkIdentity* identity = peer.manager->FindIdentity(id);
        return identity ? identity->GetComponent<Crate>() : nullptr;
    }
};

TEST_F(Session, LateJoinerGetsFullStateWithoutHooks) {
    bed.StartServer();
    Crate* crate = SpawnCrate();
    // Both fields change before anyone joins, so the client can only learn them from the state
    // that comes with the spawn.
    crate->Health = 55;
    crate->Label = "supplies";
    auto& client = Join();
    ASSERT_TRUE(bed.Pump([&] { return ClientCrate(client, crate->netId()) != nullptr; }));
    Crate* copy = ClientCrate(client, crate->netId());
    EXPECT_EQ(copy->Health.Get(), 55);
    EXPECT_EQ(copy->Label.Get(), "supplies");
    EXPECT_EQ(copy->hookCalls, 0) << "the initial state runs no hooks";
    EXPECT_GE(crate->netId(), 1u) << "network ids start at 1";
}

TEST_F(Session, ChangedFieldsArriveAsDeltasAtMostOncePerInterval) {
    bed.StartServer();
    auto& client = Join();
    Crate* crate = SpawnCrate();
    ASSERT_TRUE(bed.Pump([&] { return ClientCrate(client, crate->netId()) != nullptr; }));
    Crate* copy = ClientCrate(client, crate->netId());

    crate->Health = 40;
    ASSERT_TRUE(bed.Pump([&] { return copy->Health.Get() == 40; }));
    EXPECT_EQ(copy->hookCalls, 1);
    EXPECT_EQ(copy->lastHookValue, 40);
    // The setter ran on the server's own object, but there the hook is left to the clients.
    EXPECT_EQ(crate->hookCalls, 0) << "a dedicated server runs no hooks";

    crate->SendInterval = 1.0f;
    crate->Health = 30;
    bed.PumpFrames(3);
    crate->Health = 20;  // within the interval: not sent yet
    // Thirteen frames in all stay well inside the one-second interval, so the copy must still show
    // 40.
    bed.PumpFrames(10);
    EXPECT_EQ(copy->Health.Get(), 40);
    ASSERT_TRUE(bed.Pump([&] { return copy->Health.Get() == 20; }));
    // The value 30 was overwritten before the interval ended and never reaches the client; only 20
    // does. The hook thus ran once for 40 and once for 20.
    EXPECT_EQ(copy->hookCalls, 2) << "one update for both changes";
    EXPECT_EQ(copy->Label.Get(), "crate") << "untouched fields are not resent";
}

TEST_F(Session, DerivedFieldsContinueTheBaseSequence) {
    bed.StartServer();
    auto& client = Join();
    Crate* crate = SpawnCrate(-1, "net/Armoured");
    auto* armoured = static_cast<ArmouredCrate*>(crate);
    ASSERT_EQ(armoured->SyncVars().size(), 3u);
    // The bit follows the index: the third field has index 2, and 1 << 2 is 0x04. A derived class
    // that started again at 0x01 would collide with the fields of its base.
    EXPECT_EQ(armoured->SyncVars()[2]->Bit(), 0x04u);
    armoured->Armour = 9;
    ASSERT_TRUE(bed.Pump([&] {
        auto* c = static_cast<ArmouredCrate*>(ClientCrate(client, crate->netId()));
        return c && c->Armour.Get() == 9;
    }));
}

TEST_F(Session, CommandsRunOnlyForTheOwningConnection) {
    bed.StartServer();
    auto& owner = Join();
    const ConnectionId ownerConnection = LastConnection();
    auto& other = Join();
    Crate* crate = SpawnCrate(ownerConnection);
    ASSERT_TRUE(bed.Pump([&] { return ClientCrate(owner, crate->netId()) && ClientCrate(other, crate->netId()); }));
    Crate* ownerCopy = ClientCrate(owner, crate->netId());
    Crate* otherCopy = ClientCrate(other, crate->netId());
    EXPECT_TRUE(ownerCopy->hasAuthority());
    EXPECT_FALSE(otherCopy->hasAuthority());

    // Capture has to begin before the commands go out, as the count below depends on the server's
    // refusal being logged.
    LogCapture log;
    {
        WorldScope scope(*other.world);
        // Sent ahead of the owner's command. If it were accepted, it would show up as a second
        // entry in crate->calls.
        otherCopy->Send(&Crate::CmdSetHealth, 1);
        otherCopy->Send(&Crate::CmdServerOnly, 2);  // refused on the client already
    }
    {
        WorldScope scope(*owner.world);
        ownerCopy->Send(&Crate::CmdSetHealth, 77);
    }
    ASSERT_TRUE(bed.Pump([&] { return crate->Health.Get() == 77; }));
    // A few more frames let the other client's command arrive if it is slower than the owner's,
    // which travels on a separate connection.
    bed.PumpFrames(5);
    EXPECT_EQ(crate->calls, (std::vector<std::string>{"CmdSetHealth"}));
    // One entry, not two: the server-only command was stopped on the client and never reached the
    // ownership check.
    EXPECT_EQ(log.Count("does not own it"), 1);
    // The last connection is the client that sent the refused command, and it has to stay
    // connected.
    EXPECT_TRUE(bed.server.manager->IsReady(LastConnection())) << "a refused command is not a protocol error";
}

TEST_F(Session, ACommandDeclaredUnreliableTravelsOnTheUnreliableChannel) {
    bed.StartServer();
    auto& owner = Join();
    Crate* crate = SpawnCrate(LastConnection());
    ASSERT_TRUE(bed.Pump([&] { return ClientCrate(owner, crate->netId()) != nullptr; }));
    NetTransport* clientTransport = owner.manager->ClientTransport();
    // The byte count is taken before the call, so the later comparison shows that this transport
    // really sent something.
    const auto before = clientTransport->PayloadBytesSent();
    {
        WorldScope scope(*owner.world);
        ClientCrate(owner, crate->netId())->Send(&Crate::CmdReportPosition, Vector3(0, 7, 0));
    }
    ASSERT_TRUE(bed.Pump([&] { return !crate->calls.empty(); }));
    EXPECT_EQ(crate->calls.back(), "CmdReportPosition 7");
    EXPECT_GT(clientTransport->PayloadBytesSent(), before);
    const auto& functions = NetProtocols::Of(crate->Type());
    // This reads the last function in the type's table, so a function registered after it would
    // change what is checked here.
    EXPECT_EQ(functions.back()->channel, NetChannel::Unreliable);
}

TEST_F(Session, BroadcastsReachEveryClientAndTargetsOne) {
    bed.StartServer();
    auto& a = Join();
    const ConnectionId aConnection = LastConnection();
    auto& b = Join();
    Crate* crate = SpawnCrate();
    ASSERT_TRUE(bed.Pump([&] { return ClientCrate(a, crate->netId()) && ClientCrate(b, crate->netId()); }));
    {
        WorldScope scope(*bed.server.world);
        crate->Send(&Crate::RpcShout, std::string("hello"), Vector3(3, 0, 0));
        crate->SendTo(aConnection, &Crate::TargetWhisper, std::string("psst"));
    }
    // Waits for exact counts, as the two calls reach different numbers of clients: one on b, two
    // on a. The comparisons below then check order and arguments.
    ASSERT_TRUE(bed.Pump([&] { return ClientCrate(b, crate->netId())->calls.size() == 1 && ClientCrate(a, crate->netId())->calls.size() == 2; }));
    EXPECT_EQ(ClientCrate(a, crate->netId())->calls, (std::vector<std::string>{"RpcShout hello 3", "TargetWhisper psst"}));
    EXPECT_EQ(ClientCrate(b, crate->netId())->calls, (std::vector<std::string>{"RpcShout hello 3"}));
    EXPECT_TRUE(crate->calls.empty()) << "a dedicated server does not run broadcast bodies";
}

TEST_F(Session, DestroyReachesClientsAndLateJoinersNeverSeeIt) {
    bed.StartServer();
    auto& client = Join();
    Crate* crate = SpawnCrate();
    // The id is copied first because the crate is destroyed below and must not be read afterwards.
    const NetworkId id = crate->netId();
    ASSERT_TRUE(bed.Pump([&] { return ClientCrate(client, id) != nullptr; }));
    {
        WorldScope scope(*bed.server.world);
        bed.server.manager->DestroyNetworked(&crate->gameObject());
    }
    ASSERT_TRUE(bed.Pump([&] { return ClientCrate(client, id) == nullptr; }));
    auto& late = Join();
    // Nothing signals that an object was not sent, so the test gives it ten frames to appear.
    bed.PumpFrames(10);
    EXPECT_EQ(ClientCrate(late, id), nullptr);
}

TEST_F(Session, StoppingAClientRemovesItsCopies) {
    bed.StartServer();
    auto& client = Join();
    Crate* a = SpawnCrate();
    Crate* b = SpawnCrate();
    ASSERT_TRUE(bed.Pump([&] { return ClientCrate(client, a->netId()) && ClientCrate(client, b->netId()); }));
    // A Ref turns false once its object is destroyed, so it can be tested after the copy is gone,
    // where a raw pointer would dangle.
    Ref<GameObject> copy(&ClientCrate(client, a->netId())->gameObject());
    WorldScope scope(*client.world);
    client.manager->StopClient();
    client.world->FlushDestroyed();  // outside a frame the copies go at the next safe point
    EXPECT_FALSE(copy);
    // The first check covers the object itself and this one the client's id table, which must not
    // keep an entry for a removed copy.
    EXPECT_EQ(client.manager->FindIdentity(b->netId()), nullptr);
}

// The end of a match on a dedicated server: every player's connection closes normally, the
// server goes on, and a host's own connection is not a remote one.
TEST_F(Session, ClosingTheRemoteConnectionsEndsThemNormallyAndKeepsTheServer) {
    bed.StartServer(true);
    // The host's own connection must be ready first, since the test later shows that it survives
    // the closing.
    ASSERT_TRUE(bed.Pump([&] { return bed.server.manager->IsReady(kLocalConnectionId); }));
    auto& ann = Join();
    auto& bo = Join();
    ASSERT_TRUE(bed.Pump([&] {
        const auto connections = bed.server.manager->Connections();
        // Three connections are the host's local one and the two remote clients. All must be ready
        // so that closing acts on fully joined players.
        return connections.size() == 3 &&
               std::all_of(connections.begin(), connections.end(), [&](ConnectionId c) { return bed.server.manager->IsReady(c); });
    }));
    {
        WorldScope scope(*bed.server.world);
        bed.server.manager->CloseRemoteConnections();
    }
    ASSERT_TRUE(bed.Pump([&] { return !ann.manager->isClientActive() && !bo.manager->isClientActive(); }));
    EXPECT_EQ(ann.manager->LastClientDisconnectReason(), DisconnectReason::Normal);
    EXPECT_EQ(bo.manager->LastClientDisconnectReason(), DisconnectReason::Normal);
    // The server drops its entries on its own side, which need not happen in the same frame as the
    // clients going inactive, so this is a separate wait.
    ASSERT_TRUE(bed.Pump([&] { return bed.server.manager->Connections().size() == 1; }));
    EXPECT_EQ(bed.server.manager->Connections().front(), kLocalConnectionId);
    EXPECT_TRUE(bed.server.manager->isServerActive());
}

TEST_F(Session, HostRunsItsOwnCommandsAtOnceAndHooksOnTheSetter) {
    bed.StartServer(true);
    ASSERT_TRUE(bed.Pump([&] { return bed.server.manager->IsReady(kLocalConnectionId); }));
    // Owned by the local connection, which gives the host authority over the crate as well as the
    // server role.
    Crate* crate = SpawnCrate(kLocalConnectionId);
    WorldScope scope(*bed.server.world);
    EXPECT_TRUE(crate->isServer() && crate->isClient() && crate->hasAuthority());
    crate->Send(&Crate::CmdSetHealth, 12);
    // No frame is pumped between the call and the check, so a command queued for later would fail
    // here.
    EXPECT_EQ(crate->Health.Get(), 12) << "ran at once";
    EXPECT_EQ(crate->hookCalls, 1) << "the setter runs the hook on a host";
    crate->Send(&Crate::RpcShout, std::string("hi"), Vector3(1, 0, 0));
    EXPECT_EQ(crate->calls.back(), "RpcShout hi 1");
}

TEST_F(Session, CommandOnADedicatedServerIsLoggedAndDoesNotRun) {
    bed.StartServer();
    Crate* crate = SpawnCrate();
    LogCapture log;
    WorldScope scope(*bed.server.world);
    crate->Send(&Crate::CmdSetHealth, 3);
    EXPECT_EQ(log.Count("Command function CmdSetHealth called on server."), 1);
    // The refused call leaves Health at its starting value of 100.
    EXPECT_EQ(crate->Health.Get(), 100);
    // The same object and the same caller, but this command is meant for the server, so it runs
    // directly and leaves Health at 4.
    crate->Send(&Crate::CmdServerOnly, 4);
    EXPECT_EQ(crate->Health.Get(), 4) << "a server-only command is the server calling itself";
}

TEST_F(Session, PlayerObjectsPerConnection) {
    bed.StartServer();
    // The prefab is set on both sides before frames are pumped, and the test never asks for a
    // player: the server makes one as the client joins.
    bed.server.manager->playerPrefab = {"net/Crate"};
    auto& c = bed.AddClient();
    c.manager->playerPrefab = {"net/Crate"};
    ASSERT_TRUE(bed.Pump([&] { return c.manager->LocalPlayer() != nullptr; }));
    // The pointer is kept past the replacement so that the old object's flag can be checked.
    // Replacing a player does not destroy the earlier object.
    NetworkIdentity* mine = c.manager->LocalPlayer()->GetComponent<NetworkIdentity>();
    EXPECT_TRUE(mine->isLocalPlayer);
    EXPECT_TRUE(mine->hasAuthority);
    EXPECT_EQ(bed.server.manager->numPlayers(), 1);
    // Replacing moves the local player flag.
    Crate* replacement = SpawnCrate();
    {
        WorldScope scope(*bed.server.world);
        bed.server.manager->ReplacePlayerForConnection(LastConnection(), &replacement->gameObject());
    }
    // LocalPlayer() is not null even before the swap, so the wait compares network ids to tell the
    // new player from the old one.
    ASSERT_TRUE(bed.Pump([&] { return c.manager->LocalPlayer() && c.manager->LocalPlayer()->GetComponent<NetworkIdentity>()->netId == replacement->netId(); }));
    EXPECT_FALSE(mine->isLocalPlayer);
}

TEST_F(Session, CustomMessagesWithSixteenBitIds) {
    bed.StartServer();
    auto& c = Join();
    std::string received;
    int fromServer = 0;
    // 0xBEEF is 48879, which does not fit in one byte, so an id cut to 8 bits would miss this
    // handler. The 64 passed to ReadString is the limit for the text.
    bed.server.manager->RegisterServerHandler(0xBEEF, [&](ConnectionId, NetReader& r) { received = r.ReadString(64, "text"); });
    c.manager->RegisterClientHandler(48, [&](ConnectionId, NetReader&) { ++fromServer; });
    NetWriter body;
    body.WriteString("ping");
    {
        WorldScope scope(*c.world);
        c.manager->SendToServer(0xBEEF, body);
    }
    {
        WorldScope scope(*bed.server.world);
        // An empty body is a valid message; the handler reads nothing and only counts the arrival.
        bed.server.manager->SendToAllClients(48, NetWriter());
    }
    ASSERT_TRUE(bed.Pump([&] { return received == "ping" && fromServer == 1; }));
}

// Raw clients that speak the transport but send broken session messages.
struct BadMessage {
    // Serves as the failure text and, with spaces replaced, as the name of the test case.
    const char* what;
    std::vector<std::uint8_t> bytes;
};

// Combines the session fixture with a parameter, so each broken message runs against a fresh
// server.
class MalformedMessages : public Session, public ::testing::WithParamInterface<BadMessage> {};

TEST_P(MalformedMessages, EndOnlyTheSendersConnection) {
    bed.StartServer();
    Crate* crate = SpawnCrate();
    auto& good = Join();
    ASSERT_TRUE(bed.Pump([&] { return ClientCrate(good, crate->netId()) != nullptr; }));

    // A bare transport replaces the network manager, as the test needs to send bytes of its own
    // choosing.
    NetTransport raw;
    ASSERT_TRUE(raw.StartClient());
    ASSERT_TRUE(raw.Connect("127.0.0.1", bed.server.manager->ServerPort()));
    bool connected = false, dropped = false;
    // The test bed does not drive this transport, so each wait below has to call this in its
    // condition. Without the polling, the flags would never change; the flush sends what has been
    // queued.
    auto pumpRaw = [&] {
        for (const NetEvent& e : raw.Poll()) {
            if (e.type == NetEventType::Connected) connected = true;
            if (e.type == NetEventType::Disconnected) dropped = true;
        }
        raw.Flush();
    };
    ASSERT_TRUE(bed.Pump([&] {
        pumpRaw();
        return connected;
    }));
    NetWriter ready;
    ready.WriteU8(32);  // ready first (for scene change 0), so the server reads what follows as a ready client
    ready.WriteVarU32(0);
    raw.Send(0, NetChannel::Reliable, ready);
    // Uses the same reliable channel as the ready message, so the two arrive in order and the
    // server already treats the sender as ready.
    raw.Send(0, NetChannel::Reliable, std::span<const std::uint8_t>(GetParam().bytes));
    // Starting the capture after the sends is early enough, because the server reads them only
    // when frames are pumped below.
    LogCapture log;
    ASSERT_TRUE(bed.Pump([&] {
        pumpRaw();
        return dropped;
    })) << GetParam().what;
    EXPECT_GE(log.Count(LogKind::Warning) + log.Count(LogKind::Log), 1);
    // The other client is untouched.
    crate->Health = 9;
    // A field update that still arrives shows that the server goes on serving the well-behaved
    // client after dropping the other.
    EXPECT_TRUE(bed.Pump([&] { return ClientCrate(good, crate->netId())->Health.Get() == 9; }));
}

// Each entry starts with the message type: 34 is a command, 32 ready and 35 a custom message. A
// command goes on with net id, behaviour and function, so {34, 1, 9, 0} asks for behaviour 9 on
// object 1, the crate spawned first. The overlong id has six bytes with the continuation bit set,
// while a 32-bit variable-length number needs at most five. The ready message is complete after
// its 0, which leaves 2 and 3 over. The custom message has one byte where its id needs two.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedMessages,
    ::testing::Values(BadMessage{"unknown type", {0xEE}}, BadMessage{"truncated command", {34, 1}},
                      BadMessage{"command for a missing behaviour", {34, 1, 9, 0}},
                      BadMessage{"unknown function", {34, 1, 0, 99}},
                      BadMessage{"command with an overlong net id", {34, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
                      BadMessage{"ready with trailing bytes", {32, 0, 2, 3}},
                      BadMessage{"custom message cut short", {35, 0x01}}),
    [](const auto& info) {
        std::string n = info.param.what;
        // GoogleTest accepts only letters, digits and underscores in the names of parameterised
        // tests.
        for (auto& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

// ---- Scenes and the lobby, with scene files in a data folder of their own ----

class SessionScenes : public ::testing::Test {
protected:
    void SetUp() override {
        // The data directory is shared by the whole process, so the old value is kept for TearDown
        // to put back.
        previous = Assets::DataDirectory();
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        dir = std::filesystem::temp_directory_path() / ("korvo-net-" + std::to_string(::getpid()) + "-" +
                                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir / "scenes");
        std::filesystem::create_directories(dir / "templates" / "net");
        Write("scenes/lobby.json", R"({"objects": [{"name": "LobbyRoom"}]})");
        // Two networked objects, so the test can check that a client pairs each one with the right
        // network id and not just the first.
        Write("scenes/arena.json", R"({"objects": [
            {"name": "Door", "components": [{"type": "NetworkIdentity"}, {"type": "Crate"}]},
            {"name": "Gate", "components": [{"type": "NetworkIdentity"}, {"type": "Crate"}]}]})");
        Write("templates/net/LobbyPlayer.json",
              R"({"name": "LobbyPlayer", "components": [{"type": "NetworkIdentity"}, {"type": "NetworkLobbyPlayer"}]})");
        Write("templates/net/GamePlayer.json",
              R"({"name": "GamePlayer", "components": [{"type": "NetworkIdentity"}, {"type": "Crate"}]})");
        Assets::SetDataDirectory(dir.string());
    }
    void TearDown() override {
        // Restored before the folder is deleted, so the asset directory does not point at a
        // missing path.
        Assets::SetDataDirectory(previous);
        std::filesystem::remove_all(dir);
    }
    void Write(const std::string& path, const std::string& text) { std::ofstream(dir / path) << text; }
    static void ConfigureLobby(NetworkManager* m) {
        // The cast is not checked at run time, so the bed must have been created with
        // "NetworkLobbyManager".
        auto* lobby = static_cast<NetworkLobbyManager*>(m);
        lobby->lobbyScene = "lobby";
        lobby->playScene = "arena";
        lobby->lobbyPlayerPrefab = {"net/LobbyPlayer"};
        lobby->gamePlayerPrefab = {"net/GamePlayer"};
        // One place for the host and one for the single remote client.
        lobby->maxPlayers = 2;
    }
    std::string previous;
    std::filesystem::path dir;
};

TEST_F(SessionScenes, SceneChangeReachesClientsAndSceneObjectsSync) {
    NetTestBed bed;
    bed.StartServer(false, "lobby");
    auto& c = bed.AddClient("lobby");
    // Only the connection is needed here; the client becomes ready for the new scene in the next
    // wait.
    ASSERT_TRUE(bed.Pump([&] { return bed.server.manager->Connections().size() == 1; }));
    {
        WorldScope scope(*bed.server.world);
        bed.server.manager->ServerChangeScene("arena");
    }
    ASSERT_TRUE(bed.Pump([&] {
        // The scene name shows that the client has loaded the arena, and readiness that the server
        // may send it the scene's objects.
        return c.world->ActiveSceneName() == "arena" && bed.server.manager->IsReady(bed.server.manager->Connections()[0]);
    }));
    GameObject* serverGate = bed.server.world->Find("Gate");
    ASSERT_NE(serverGate, nullptr);
    serverGate->GetComponent<Crate>()->Health = 3;
    ASSERT_TRUE(bed.Pump([&] {
        GameObject* gate = c.world->Find("Gate");
        return gate && gate->GetComponent<Crate>()->Health.Get() == 3;
    }));
    // Each side loaded the gate from its own scene file, so equal ids show that the two were
    // matched and not that a second gate was spawned.
    EXPECT_EQ(c.world->Find("Gate")->GetComponent<NetworkIdentity>()->netId, serverGate->GetComponent<NetworkIdentity>()->netId);
}

TEST_F(SessionScenes, LobbyReadinessLeadsToThePlaySceneWithGamePlayers) {
    NetTestBed bed("NetworkLobbyManager");
    bed.server = {};
    // Host with a lobby; one remote client.
    auto& host = bed.StartServer(false, "lobby");
    ConfigureLobby(host.manager);
    // StartServer brought the server up before the lobby settings were in place, so it is stopped
    // and started again as a host with them.
    host.manager->StopServer();
    {
        WorldScope scope(*host.world);
        ASSERT_TRUE(host.manager->StartHost());
    }
    auto& c = bed.AddClient("lobby");
    ConfigureLobby(c.manager);
    auto* lobby = static_cast<NetworkLobbyManager*>(host.manager);
    // Two lobby players are the host's own and the client's. The client must also know its own
    // one, as it is used below to send readiness.
    ASSERT_TRUE(bed.Pump([&] { return lobby->LobbyPlayerCount() == 2 && c.manager->LocalPlayer(); }));
    EXPECT_NE(lobby->LobbyPlayerOf(kLocalConnectionId), nullptr);
    // Slots are numbered from 0, and the slot value stored on each player has to match its index
    // in the array.
    EXPECT_EQ(lobby->lobbySlots[0]->slot.Get(), 0);
    EXPECT_EQ(lobby->lobbySlots[1]->slot.Get(), 1);

    // Both ready: the host's at once, the client's through its command.
    {
        WorldScope scope(*host.world);
        lobby->LobbyPlayerOf(kLocalConnectionId)->SendReadyToBeginMessage();
    }
    // Checked without pumping a frame: the host's readiness counts at once, and by itself it must
    // not start the match.
    EXPECT_EQ(host.world->ActiveSceneName(), "lobby") << "one player is not ready yet";
    {
        WorldScope scope(*c.world);
        c.manager->LocalPlayer()->GetComponent<NetworkLobbyPlayer>()->SendReadyToBeginMessage();
    }
    ASSERT_TRUE(bed.Pump([&] {
        GameObject* mine = c.manager->LocalPlayer();
        // The client still has a local player from the lobby, so a non-null pointer is not enough.
        // Only the game player's template has a Crate component, which tells the two apart.
        return host.world->ActiveSceneName() == "arena" && c.world->ActiveSceneName() == "arena" && mine &&
               mine->GetComponent<Crate>() != nullptr;
    }));
    // Covers the host's local connection as well as the remote one, as both must have swapped
    // their lobby player for a game player.
    for (ConnectionId id : host.manager->Connections()) {
        GameObject* player = host.manager->PlayerObjectOf(id);
        ASSERT_NE(player, nullptr);
        EXPECT_NE(player->GetComponent<Crate>(), nullptr) << "connection " << id << " has its game player";
    }
}

}  // namespace
