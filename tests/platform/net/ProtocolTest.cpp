// The wire declared once: synchronized-field bits checked as they register, command
// parameters refused outside their declared ranges before the body runs, and the protocol
// fingerprint that keeps a client of another build out with both fingerprints named.

#include <memory>

#include <gtest/gtest.h>

#include "SessionTestTypes.h"
#include "platform/net/NetMessageType.h"
#include "platform/net/NetTransport.h"
#include "platform/net/NetWriter.h"
#include "platform/scene/TemplateLibrary.h"
#include "support/LogCapture.h"
#include "support/NetTestBed.h"

namespace {

// A behaviour whose fields take the bits it is given, in order.
class Bits : public NetworkBehaviour {
public:
    // Each SyncVar gets `this` and registers with the behaviour as it is constructed, so the order
    // of the list is the registration order the bit checks see. A refused field still sits in
    // `fields`; only `SyncVars()` leaves it out.
    explicit Bits(std::initializer_list<std::uint64_t> bits) {
        for (std::uint64_t b : bits) fields.push_back(std::make_unique<SyncVar<int>>(this, b));
    }
    // Held by pointer so that each SyncVar keeps its address while the vector grows.
    std::vector<std::unique_ptr<SyncVar<int>>> fields;
};

TEST(SyncVarBits, EachBitIsSingleUnusedAndAboveTheOnesBefore) {
    struct Case {
        std::initializer_list<std::uint64_t> bits;
        std::size_t kept;
        const char* problem;
    };
    // Field numbers in the messages count from 1. In the second case 0x3 is 0x1 | 0x2, two bits in
    // one value, so field 2 is refused and only the first is kept. In the last case 0x2 is free
    // and single, but comes after 0x4, so order alone refuses it.
    const Case cases[] = {
        {{0x01, 0x02, 0x08}, 3, ""},
        {{0x01, 0x03}, 1, "Synchronized field 2 (bit 0x3) is not a single bit"},
        {{0x00}, 0, "Synchronized field 1 (bit 0x0) is not a single bit"},
        {{0x01, 0x02, 0x02}, 2, "Synchronized field 3 (bit 0x2) is used by an earlier field"},
        {{0x04, 0x02}, 1,
         "Synchronized field 2 (bit 0x2) is below an earlier field's bit (a class's bits come after its base's, in "
         "declaration order)"},
    };
    for (const Case& k : cases) {
        // Made anew for each case and before `b`, because the errors are logged while the fields
        // register and must be counted for this case alone.
        LogCapture log;
        Bits b(k.bits);
        EXPECT_EQ(b.SyncVars().size(), k.kept);
        EXPECT_EQ(b.SyncVarProblem(), k.problem);
        // A case with a problem text expects exactly one logged error, a case without one expects
        // none.
        EXPECT_EQ(log.Count(LogKind::Error), *k.problem ? 1 : 0);
    }
}

// Registers the crate under the same name that the server instantiates and the client lists in
// `spawnPrefabs`; the names must match for the spawn to reach the client.
void AddTemplates(World& world) {
    world.Templates().Add("net/Crate", R"({"name": "Crate", "components": [{"type": "NetworkIdentity"}, {"type": "Crate"}]})");
}

// GoogleTest builds a new fixture for each test, so no connection or setting carries over. The bed
// starts idle: a test calls `StartServer` before anything connects.
class Protocol : public ::testing::Test {
protected:
    NetTestBed bed{"NetworkManager", AddTemplates};
};

TEST_F(Protocol, ACommandOutsideItsDeclaredRangeIsRefusedBeforeItsBody) {
    bed.StartServer();
    auto& client = bed.AddClient();
    client.manager->spawnPrefabs = {{"net/Crate"}};
    // The emptiness check comes first because `back()` on an empty list is undefined, and the list
    // stays empty until the client has connected.
    ASSERT_TRUE(bed.Pump([&] {
        auto ids = bed.server.manager->Connections();
        return !ids.empty() && bed.server.manager->IsReady(ids.back());
    }));
    const ConnectionId owner = bed.server.manager->Connections().back();
    Crate* crate = nullptr;
    {
        // Server and client worlds share one process, so the scope names the server's world for
        // the spawn and closes before the next pump.
        WorldScope scope(*bed.server.world);
        GameObject* o = bed.server.world->Instantiate("net/Crate");
        bed.server.manager->Spawn(o, owner);
        crate = o->GetComponent<Crate>();
    }
    Crate* copy = nullptr;
    ASSERT_TRUE(bed.Pump([&] {
        // The client's crate is a separate object from the server's, found by the shared `netId`.
        // `copy` is reassigned on each try and stays null until the spawn has arrived.
        NetworkIdentity* id = client.manager->FindIdentity(crate->netId());
        return (copy = id ? id->GetComponent<Crate>() : nullptr) != nullptr;
    }));
    LogCapture log;
    {
        WorldScope scope(*client.world);
        // The valid value goes last, so that once the server's Health reads 200 the two refused
        // ones have been dealt with and can be counted without more pumping. 200 is also the upper
        // bound, which shows that the range includes its ends.
        copy->Send(&Crate::CmdSetHealth, 500);
        copy->Send(&Crate::CmdSetHealth, -1);
        copy->Send(&Crate::CmdSetHealth, 200);
    }
    ASSERT_TRUE(bed.Pump([&] { return crate->Health.Get() == 200; }));
    EXPECT_EQ(crate->calls, (std::vector<std::string>{"CmdSetHealth"})) << "only the value in range ran";
    // Both refusals share this prefix, hence 2; the two checks below tell them apart by value.
    EXPECT_EQ(log.Count("Command CmdSetHealth for object " + std::to_string(crate->netId()) + " from connection " +
                        std::to_string(owner)),
              2);
    EXPECT_EQ(log.Count("refused: parameter value = 500 outside [0, 200]"), 1);
    EXPECT_EQ(log.Count("refused: parameter value = -1 outside [0, 200]"), 1);
    EXPECT_TRUE(bed.server.manager->IsReady(owner)) << "a refused value is not a broken message";
}

TEST_F(Protocol, AClientOfAnotherBuildIsRefusedWithBothFingerprints) {
    const std::uint64_t ours = NetProtocols::Fingerprint();
    // Asking twice must give the same value, since both sides compare fingerprints computed
    // separately.
    EXPECT_EQ(ours, NetProtocols::Fingerprint());
    EXPECT_NE(NetProtocols::Description().find("Crate : NetworkBehaviour | CmdSetHealth/"), std::string::npos);
    bed.StartServer();
    LogCapture log;
    auto& stranger = bed.AddClient();
    // Set before the first pump, so the greeting already carries the wrong value.
    stranger.manager->protocolFingerprint = 0x1234;
    ASSERT_TRUE(bed.Pump([&] { return !stranger.manager->ProtocolRefusal().empty(); }));
    // Fingerprints are printed as 16 hex digits with leading zeros, so 0x1234 reads
    // 0000000000001234.
    const std::string expected = "Protocol mismatch: the server speaks protocol " + NetworkManager::FingerprintText(ours) +
                                 ", this client 0000000000001234 (another build); connection refused";
    EXPECT_EQ(stranger.manager->ProtocolRefusal(), expected);
    // A second wait, because the refusal text reaches the client before the connection is closed.
    ASSERT_TRUE(bed.Pump([&] { return !stranger.manager->isClientActive(); })) << "the server ends the connection";
    EXPECT_EQ(log.Count("protocol mismatch: server " + NetworkManager::FingerprintText(ours) + ", client 0000000000001234"), 1);

    auto& same = bed.AddClient();  // the same build joins
    ASSERT_TRUE(bed.Pump([&] {
        auto ids = bed.server.manager->Connections();
        return !ids.empty() && bed.server.manager->IsReady(ids.back());
    }));
    EXPECT_TRUE(same.manager->ProtocolRefusal().empty());
}

TEST_F(Protocol, AClientThatNeverGreetsIsDisconnected) {
    bed.StartServer();
    LogCapture log;
    // A bare transport without a NetworkManager, so nothing sends the greeting on its behalf.
    NetTransport silent;  // connects, then says nothing
    ASSERT_TRUE(silent.StartClient(NetSettings{}));
    ASSERT_TRUE(silent.Connect("127.0.0.1", bed.server.manager->ServerPort()));
    bool connected = false, ended = false;
    bed.Pump(
        [&] {
            // The bed does not drive this transport, so each step polls and flushes it by hand.
            // The flags are only ever set, so an event seen in one poll is not lost in the next.
            for (const NetEvent& e : silent.Poll()) {
                connected = connected || e.type == NetEventType::Connected;
                ended = ended || e.type == NetEventType::Disconnected;
            }
            silent.Flush();
            return ended;
        },
        400);  // 8 s of the manual clock
    // Without this check, a connection that never came about could pass for one the server ended.
    EXPECT_TRUE(connected);
    EXPECT_TRUE(ended);
    EXPECT_EQ(log.Count("no protocol greeting"), 1);
    EXPECT_TRUE(bed.Pump([&] { return bed.server.manager->Connections().empty(); }));
}

TEST_F(Protocol, AClientThatGreetsButNeverLoadsTheSceneIsDisconnectedAfterTheReadyTimeOut) {
    bed.StartServer();
    // Short enough to reach by pumping: at 20 ms a step, the 125 steps below stop at 2.5 s, and up
    // to 100 more pass the 3 s mark.
    bed.server.manager->readyTimeout = 3.0f;
    LogCapture log;
    auto& player = bed.AddClient();  // the real flow: greeting, scene, ready
    NetTransport stalling;           // a right greeting, then only ENet's pings
    ASSERT_TRUE(stalling.StartClient(NetSettings{}));
    ASSERT_TRUE(stalling.Connect("127.0.0.1", bed.server.manager->ServerPort()));
    bool greeted = false, ended = false;
    const auto stallingStep = [&] {
        for (const NetEvent& e : stalling.Poll()) {
            if (e.type == NetEventType::Connected && !greeted) {
                NetWriter w;
                w.WriteU8(static_cast<std::uint8_t>(NetMessageType::Hello));
                // The 64-bit fingerprint travels as two 32-bit halves, low half first:
                // 0x1122334455667788 is written as 0x55667788, then 0x11223344.
                w.WriteU32(static_cast<std::uint32_t>(NetProtocols::Fingerprint()));
                w.WriteU32(static_cast<std::uint32_t>(NetProtocols::Fingerprint() >> 32));
                greeted = stalling.Send(kServerConnectionId, NetChannel::Reliable, w);
            }
            ended = ended || e.type == NetEventType::Disconnected;
        }
        stalling.Flush();
    };
    // The step runs before the condition, so the stalling side keeps being served while the server
    // counts to two: the player and the stalling client.
    ASSERT_TRUE(bed.Pump([&] {
        stallingStep();
        return greeted && bed.server.manager->Connections().size() == 2;
    }));
    // Well past the greeting's time-out, short of the ready time-out: both are still in.
    bed.Pump([&] { stallingStep(); return false; }, 125);  // 2.5 s of the manual clock
    // The predicate above always returns false, so the pump ran all its steps and did not stop
    // early.
    EXPECT_FALSE(ended);
    EXPECT_EQ(log.Count("no protocol greeting"), 0);
    EXPECT_EQ(bed.server.manager->Connections().size(), 2u);

    // The log text takes its 3 s from `readyTimeout`, and a count of 1 shows that the player was
    // not caught by the same check.
    ASSERT_TRUE(bed.Pump([&] { stallingStep(); return ended; }, 100));
    EXPECT_EQ(log.Count("not ready within 3 s of joining or of a scene change"), 1);
    ASSERT_TRUE(bed.Pump([&] { return bed.server.manager->Connections().size() == 1; }));
    // The client that loaded the scene stays, however long it plays.
    bed.PumpFrames(300);
    ASSERT_TRUE(player.manager->isClientActive());
    const auto ids = bed.server.manager->Connections();
    // Asserted rather than expected, because the next line reads `ids[0]`.
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_TRUE(bed.server.manager->IsReady(ids[0]));
}

}  // namespace
