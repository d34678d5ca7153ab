// The transport over real loopback sockets, and the in-process connection of host mode.
// Real-socket waits are bounded polling loops that wait a few milliseconds on the socket.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <enet/enet.h>
#include <gtest/gtest.h>

#include "platform/net/EnetDatagramBuilder.h"
#include "platform/net/EnetDatagramScreen.h"
#include "platform/net/NetChallenge.h"
#include "platform/net/NetReader.h"
#include "platform/net/NetTransport.h"
#include "platform/net/NetWriter.h"
#include "platform/scene/Clock.h"
#include "support/LogCapture.h"

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

// An event copied into owned storage, so a test can still inspect the payload after later Polls,
// whatever becomes of the buffer the event pointed to.
struct Seen {
    NetEventType type;
    ConnectionId connection;
    NetChannel channel;
    DisconnectReason reason;
    std::vector<std::uint8_t> data;
};

// A transport and everything its Polls reported.
struct Endpoint {
    NetTransport net;
    std::vector<Seen> seen;

    // Appends and never clears, so counts run over the endpoint's whole life, including
    // reconnects. Tests either expect the running total or compare with a count taken beforehand.
    void Poll(std::uint32_t waitMs = 0) {
        for (const NetEvent& e : net.Poll(waitMs))
            seen.push_back({e.type, e.connection, e.channel, e.reason, {e.data.begin(), e.data.end()}});
    }
    // Without a connection it counts the events of all of them. The check is on whether the
    // optional is set, not on its value, so connection 0 works as a filter too.
    int Count(NetEventType type, std::optional<ConnectionId> connection = {}) const {
        return static_cast<int>(std::count_if(seen.begin(), seen.end(), [&](const Seen& s) {
            return s.type == type && (!connection || s.connection == *connection);
        }));
    }
    // Searches from the newest event back and returns null if there is none. The pointer leads
    // into `seen`, so the next Poll may invalidate it. Callers first establish that such an event
    // exists, then dereference.
    const Seen* Last(NetEventType type) const {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->type == type) return &*it;
        return nullptr;
    }
    // Keeps arrival order but merges all connections, so a test that cares who sent a message has
    // to look at `seen` itself.
    std::vector<std::vector<std::uint8_t>> Messages(NetChannel channel) const {
        std::vector<std::vector<std::uint8_t>> out;
        for (const Seen& s : seen)
            if (s.type == NetEventType::Data && s.channel == channel) out.push_back(s.data);
        return out;
    }
    // Meaningful once the transport has started, because the port is picked by the system at that
    // moment.
    NetAddress Address() const { return {kLoopback, net.ListenPort()}; }
};

// Flushes and polls every endpoint until `done` holds (at most `rounds` rounds, each
// waiting up to 2 ms per socket).
bool PumpUntil(std::initializer_list<Endpoint*> endpoints, const std::function<bool()>& done, int rounds = 1000) {
    // Every endpoint gets at least one Flush and one Poll before `done` is asked. With two
    // endpoints and 1000 rounds, the socket waits add up to 4 seconds at most. A `done` that
    // always returns false simply runs the given number of rounds, which is how tests let traffic
    // settle.
    for (int i = 0; i < rounds; ++i) {
        for (Endpoint* e : endpoints) {
            // Flushing first puts queued messages on the wire before this endpoint waits, so a
            // peer later in the list can receive them in the same round.
            e->net.Flush();
            e->Poll(2);
        }
        if (done()) return true;
    }
    return false;
}

// The literal's terminating zero is not included: Text("KRLYping") is 8 bytes.
std::vector<std::uint8_t> Text(std::string_view text) { return {text.begin(), text.end()}; }

class NetTransportLoopback : public testing::Test {
protected:
    static NetSettings Settings() {
        NetSettings s;
        // Port 0 asks the system for a free port, so tests can run side by side; Address() then
        // reports which one was given.
        s.port = 0;
        s.maxPeersPerAddress = 8;  // every test client comes from 127.0.0.1
        return s;
    }

    void StartServer(const NetSettings& settings = Settings()) { ASSERT_TRUE(server.net.StartServer(settings)); }

    // Starts `client` and connects it to the server; true once both sides report it.
    bool Connect(Endpoint& client, const NetSettings& settings = Settings()) {
        if (!client.net.StartClient(settings) || !client.net.Connect(server.Address())) return false;
        // Still the old count, although Connect has been called: the server's list grows only when
        // it is polled. The client side is compared with exactly 1 because its list is cumulative,
        // so this helper suits an endpoint that has not connected before.
        const int before = server.Count(NetEventType::Connected);
        return PumpUntil({&server, &client}, [&] {
            return client.Count(NetEventType::Connected) == 1 && server.Count(NetEventType::Connected) > before;
        });
    }

    // Connects `client` and sends its first message, which gives it a game slot.
    bool Join(Endpoint& client, const NetSettings& settings = Settings()) {
        if (!Connect(client, settings)) return false;
        // The wait is for any new data event on the server, so the helper relies on no other
        // client having a message under way.
        const int before = server.Count(NetEventType::Data);
        return client.net.Send(kServerConnectionId, NetChannel::Reliable, Text("ready")) &&
               PumpUntil({&server, &client}, [&] { return server.Count(NetEventType::Data) > before; });
    }

    // GoogleTest builds a new fixture for each test, so the event lists start empty and the first
    // remote client is connection 1.
    Endpoint server;
    Endpoint client;
};

}  // namespace

TEST_F(NetTransportLoopback, ConnectAndDisconnectRaiseEventsOnBothSides) {
    StartServer();
    ASSERT_TRUE(Connect(client));
    Endpoint second;
    ASSERT_TRUE(Connect(second));

    // Remote clients are numbered from 1 in the order they connect. Id 0 stands for the in-process
    // client on a server, and for the server itself on a client.
    EXPECT_EQ(server.net.Connections(), (std::vector<ConnectionId>{1, 2}));
    EXPECT_EQ(client.Last(NetEventType::Connected)->connection, kServerConnectionId);
    EXPECT_EQ(server.net.AddressText(1), "127.0.0.1:" + std::to_string(client.net.ListenPort()));
    EXPECT_EQ(client.net.AddressText(0), "127.0.0.1:" + std::to_string(server.net.ListenPort()));

    client.net.Disconnect(kServerConnectionId);
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] {
        return server.Count(NetEventType::Disconnected) == 1 && client.Count(NetEventType::Disconnected) == 1;
    }));
    EXPECT_EQ(server.Last(NetEventType::Disconnected)->connection, 1u);
    EXPECT_EQ(server.Last(NetEventType::Disconnected)->reason, DisconnectReason::Normal);
    EXPECT_EQ(client.Last(NetEventType::Disconnected)->reason, DisconnectReason::Normal);
    EXPECT_EQ(server.net.Connections(), (std::vector<ConnectionId>{2}));
    EXPECT_FALSE(client.net.IsConnected(kServerConnectionId));
    // Its address can still be logged with the event, and is forgotten soon after.
    const std::string address = "127.0.0.1:" + std::to_string(client.net.ListenPort());
    EXPECT_EQ(server.net.AddressText(1), address);
    // Two more Polls are enough for the address to be dropped, after which the id reads as an
    // empty string. Code that logs a departure must do so when it handles the event.
    server.Poll();
    server.Poll();
    EXPECT_EQ(server.net.AddressText(1), "");

    server.net.Disconnect(2);  // the server's own close reaches the client as Normal too
    ASSERT_TRUE(PumpUntil({&server, &second}, [&] { return second.Count(NetEventType::Disconnected) == 1; }));
    EXPECT_EQ(second.Last(NetEventType::Disconnected)->reason, DisconnectReason::Normal);
}

TEST_F(NetTransportLoopback, ReliableChannelDeliversEveryMessageInOrder) {
    StartServer();
    ASSERT_TRUE(Connect(client));
    // A fixed seed gives the same sizes and bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::vector<std::uint8_t>> sent;
    for (int frame = 0; frame < 30; ++frame) {
        for (int i = 0; i < 100; ++i) {
            // Mostly small, some spanning several datagrams, one as large as allowed.
            std::size_t size = 4 + random() % 200;
            if (i == 50) size = 5000;
            if (frame == 29 && i == 99) size = client.net.MaxMessageSize();
            std::vector<std::uint8_t> m(size);
            for (auto& b : m) b = static_cast<std::uint8_t>(random());
            // Puts a running number into the first four bytes, which always fit because the
            // smallest size is 4. It makes the 3000 messages distinct, so swapped or repeated ones
            // cannot compare equal by chance.
            NetWriter w;
            w.WriteU32(static_cast<std::uint32_t>(sent.size()));
            std::copy(w.Data().begin(), w.Data().end(), m.begin());
            ASSERT_TRUE(client.net.Send(kServerConnectionId, NetChannel::Reliable, m));
            sent.push_back(std::move(m));
        }
        // Sending and receiving overlap as in a real frame loop, but the client itself is not
        // polled until the pump below.
        client.net.Flush();
        server.Poll(1);
    }
    // Uses >= so that a duplicate ends the wait at once and shows up in the comparison below,
    // where == could step over the count and run into the time limit.
    ASSERT_TRUE(PumpUntil({&server, &client},
                          [&] { return server.Messages(NetChannel::Reliable).size() >= sent.size(); }));
    EXPECT_EQ(server.Messages(NetChannel::Reliable), sent);
    for (const Seen& s : server.seen) {
        if (s.type == NetEventType::Data) {
            EXPECT_EQ(s.connection, 1u);
        }
    }
}

TEST_F(NetTransportLoopback, UnreliableChannelDeliversInSequence) {
    StartServer();
    ASSERT_TRUE(Connect(client));
    constexpr std::uint32_t kFrames = 60;
    for (std::uint32_t frame = 0; frame < kFrames; ++frame) {
        NetWriter w;
        w.WriteU32(frame);
        // Sent from server to client, and flushed once per frame so that each number travels in
        // its own datagram and could be lost or reordered alone.
        ASSERT_TRUE(server.net.Send(1, NetChannel::Unreliable, w));
        server.net.Flush();
        client.Poll(1);
    }
    // The result is ignored on purpose: this channel may lose messages, so the pump gives up after
    // 100 rounds and the next check asks for 60 * 3 / 4 = 45 of them.
    PumpUntil({&server, &client}, [&] { return client.Messages(NetChannel::Unreliable).size() == kFrames; }, 100);
    const auto got = client.Messages(NetChannel::Unreliable);
    ASSERT_GE(got.size(), kFrames * 3 / 4);  // loopback loses little, if anything
    // Signed and wider than the sequence, so the first message, number 0, already counts as
    // greater and large values do not turn negative.
    std::int64_t previous = -1;
    for (const auto& m : got) {
        NetReader r(m);
        const std::int64_t sequence = r.ReadU32("sequence");
        EXPECT_GT(sequence, previous);  // never duplicated, never out of order
        previous = sequence;
    }
    // The two channels must not mix: nothing sent as unreliable may surface on the other one.
    EXPECT_TRUE(client.Messages(NetChannel::Reliable).empty());
}

TEST_F(NetTransportLoopback, BatchesAFramesMessagesIntoFewDatagrams) {
    StartServer();
    ASSERT_TRUE(Connect(client));
    PumpUntil({&server, &client}, [] { return false; }, 5);  // let the handshake's acks settle
    const std::uint64_t before = client.net.DatagramsSent();
    const std::uint8_t message[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // There is no Flush inside the loop, so Send has to queue. If each message left by itself, the
    // difference measured below would be 600 datagrams.
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(client.net.Send(kServerConnectionId, NetChannel::Reliable, message));
        ASSERT_TRUE(client.net.Send(kServerConnectionId, NetChannel::Unreliable, message));
    }
    client.net.Flush();
    // 300 framed messages of 9 bytes fit two MTU-sized batches per channel: four
    // datagrams (one more if an acknowledgement is due at the same time).
    EXPECT_LE(client.net.DatagramsSent() - before, 5u);
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return server.Messages(NetChannel::Reliable).size() == 300; }));
    PumpUntil({&server, &client}, [&] { return server.Messages(NetChannel::Unreliable).size() == 300; }, 50);
    EXPECT_EQ(server.Count(NetEventType::Data), 600);
}

TEST_F(NetTransportLoopback, CountsPayloadAndOverheadAndResetsOnStart) {
    StartServer();
    ASSERT_TRUE(Connect(client));
    // The handshake counts as overhead only, so its size is taken as the baseline for the
    // comparison further down.
    EXPECT_EQ(client.net.PayloadBytesSent(), 0u);
    const std::uint64_t handshake = client.net.BytesSentWithOverhead();
    EXPECT_GT(handshake, 0u);  // the hello and ENet's connect

    const std::vector<std::uint8_t> message(100, 7);
    for (int i = 0; i < 10; ++i) client.net.Send(kServerConnectionId, NetChannel::Reliable, message);
    client.net.Flush();
    // Counts the caller's bytes alone, 10 * 100. The 1010 in the next check adds one length byte
    // per message, since 100 fits a one-byte length.
    EXPECT_EQ(client.net.PayloadBytesSent(), 1000u);
    // One datagram: the batch (10 framed messages), ENet's header and command, IPv4 and UDP.
    EXPECT_GE(client.net.BytesSentWithOverhead() - handshake, 1010u + 4 + 6 + NetTransport::kUdpIpOverhead);
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return server.Count(NetEventType::Data) == 10; }));
    EXPECT_EQ(server.net.PayloadBytesSent(), 0u);
    EXPECT_GT(server.net.BytesSentWithOverhead(), 0u);  // acknowledgements

    // Starting a transport that already runs begins afresh, with all three counters at zero.
    ASSERT_TRUE(client.net.StartClient(Settings()));
    EXPECT_EQ(client.net.PayloadBytesSent(), 0u);
    EXPECT_EQ(client.net.BytesSentWithOverhead(), 0u);
    EXPECT_EQ(client.net.DatagramsSent(), 0u);
}

TEST_F(NetTransportLoopback, RefusesConnectionsBeyondTheMaximum) {
    NetSettings settings = Settings();
    settings.maxConnections = 2;
    StartServer(settings);
    Endpoint second, third;
    // Join, not Connect: a connection takes a game slot with its first message, so two silent
    // clients would leave both slots free and the third would not be refused here.
    ASSERT_TRUE(Join(client));
    ASSERT_TRUE(Join(second));

    // Created after the two joins, so it sees just the lines logged while the third client is
    // turned away.
    LogCapture log;
    ASSERT_TRUE(third.net.StartClient(Settings()));
    ASSERT_TRUE(third.net.Connect(server.Address()));
    ASSERT_TRUE(PumpUntil({&server, &third}, [&] { return third.Count(NetEventType::Disconnected) == 1; }));
    EXPECT_EQ(third.Last(NetEventType::Disconnected)->reason, DisconnectReason::ServerFull);
    EXPECT_EQ(log.Count(LogKind::Log, ": server full"), 1) << "the server says why, once";
    // A refusal is a Disconnected with no Connected before it, and the server raises no event for
    // it: its count stays at 2.
    EXPECT_EQ(third.Count(NetEventType::Connected), 0);
    EXPECT_EQ(server.Count(NetEventType::Connected), 2);

    client.net.Disconnect(kServerConnectionId);
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return server.Count(NetEventType::Disconnected) == 1; }));
    // The refused client tries again on the socket it already has. Ids are not handed out again:
    // the freed connection was 1, and the newcomer becomes 3, so a stale id cannot address
    // somebody else.
    ASSERT_TRUE(third.net.Connect(server.Address()));  // a freed slot takes the next connect
    ASSERT_TRUE(PumpUntil({&server, &third}, [&] {
        return third.Count(NetEventType::Connected) == 1 && server.Count(NetEventType::Connected) == 3;
    }));
    EXPECT_EQ(server.net.Connections(), (std::vector<ConnectionId>{2, 3}));
}

TEST_F(NetTransportLoopback, RefusesConnectionsBeyondThePerAddressLimit) {
    NetSettings settings = Settings();
    settings.maxPeersPerAddress = 1;
    StartServer(settings);
    ASSERT_TRUE(Join(client));
    LogCapture log;
    Endpoint sameMachine;
    ASSERT_TRUE(sameMachine.net.StartClient(Settings()));
    ASSERT_TRUE(sameMachine.net.Connect(server.Address()));
    ASSERT_TRUE(PumpUntil({&server, &sameMachine}, [&] { return sameMachine.Count(NetEventType::Disconnected) == 1; }));
    // The per-address limit has its own reason, so a player behind a shared address is not told
    // that the server is full.
    EXPECT_EQ(sameMachine.Last(NetEventType::Disconnected)->reason, DisconnectReason::AddressFull);
    EXPECT_EQ(log.Count(LogKind::Log, "too many connections from its address"), 1);
    EXPECT_EQ(log.Count("server full"), 0) << "the server is not full";
    EXPECT_EQ(server.net.Connections(), (std::vector<ConnectionId>{1}));
}

TEST_F(NetTransportLoopback, DetectsAPeerThatWentSilent) {
    NetSettings settings = Settings();
    settings.timeoutMs = 300;
    StartServer(settings);
    // The client gets the same 300 ms, because the second half of the test waits for its own
    // time-out as well.
    ASSERT_TRUE(Connect(client, settings));
    // The client stops polling: it acknowledges nothing more.
    ASSERT_TRUE(PumpUntil({&server}, [&] { return server.Count(NetEventType::Disconnected) == 1; }));
    EXPECT_EQ(server.Last(NetEventType::Disconnected)->reason, DisconnectReason::Timeout);
    EXPECT_TRUE(server.net.Connections().empty());
    // The server has forgotten the client, so the client's side times out as well.
    ASSERT_TRUE(PumpUntil({&client}, [&] { return client.Count(NetEventType::Disconnected) == 1; }));
    EXPECT_EQ(client.Last(NetEventType::Disconnected)->reason, DisconnectReason::Timeout);
}

TEST_F(NetTransportLoopback, ConnectingToNobodyTimesOut) {
    StartServer();
    // Read before Stop, while the port is still known. Nothing listens there afterwards.
    const NetAddress nobody = server.Address();
    server.net.Stop();
    NetSettings settings = Settings();
    settings.connectTimeoutMs = 300;
    ASSERT_TRUE(client.net.StartClient(settings));
    ASSERT_TRUE(client.net.Connect(nobody));
    ASSERT_TRUE(PumpUntil({&client}, [&] { return client.Count(NetEventType::Disconnected) == 1; }));
    EXPECT_EQ(client.Last(NetEventType::Disconnected)->reason, DisconnectReason::Timeout);
    // A failed attempt ends in a Disconnected alone, so code that waits for a connection has to
    // handle that event too.
    EXPECT_EQ(client.Count(NetEventType::Connected), 0);
}

TEST_F(NetTransportLoopback, KickDeliversTheKickMessageThenDropsTheConnection) {
    StartServer();
    ASSERT_TRUE(Connect(client));
    LogCapture log;
    // Queued and not flushed. Kick has to let it out before it closes the connection, or the
    // client would never learn why.
    ASSERT_TRUE(server.net.Send(1, NetChannel::Reliable, Text("you are kicked")));
    server.net.Kick(1, "sent a command for an object it does not own");
    // The connection stops accepting messages at once, although its end is reported only later.
    // The single message received below confirms that "late" did not slip out.
    EXPECT_FALSE(server.net.Send(1, NetChannel::Reliable, Text("late")));
    EXPECT_EQ(log.Count(LogKind::Warning, "Kicking connection 1 (127.0.0.1:" +
                                              std::to_string(client.net.ListenPort()) +
                                              "): sent a command for an object it does not own"),
              1);

    ASSERT_TRUE(PumpUntil({&server, &client}, [&] {
        return client.Count(NetEventType::Disconnected) == 1 && server.Count(NetEventType::Disconnected) == 1;
    }));
    EXPECT_EQ(client.Messages(NetChannel::Reliable), (std::vector<std::vector<std::uint8_t>>{Text("you are kicked")}));
    EXPECT_EQ(client.Last(NetEventType::Disconnected)->reason, DisconnectReason::Kicked);
    EXPECT_EQ(server.Last(NetEventType::Disconnected)->reason, DisconnectReason::Kicked);
}

TEST_F(NetTransportLoopback, KickDropsAClientThatDoesNotCooperate) {
    NetSettings settings = Settings();
    // Bounds the wait for the client's answer to the disconnect. Here the answer never comes, so
    // the server has to report the end by itself after 200 ms.
    settings.disconnectGraceMs = 200;
    StartServer(settings);
    ASSERT_TRUE(Connect(client));
    // From here the client never polls again: it cannot acknowledge the disconnect.
    server.net.Kick(1, "flooding");
    ASSERT_TRUE(PumpUntil({&server}, [&] { return server.Count(NetEventType::Disconnected) == 1; }));
    EXPECT_EQ(server.Last(NetEventType::Disconnected)->reason, DisconnectReason::Kicked);
    EXPECT_TRUE(server.net.Connections().empty());
}

TEST_F(NetTransportLoopback, RejectsMessagesItCannotSend) {
    StartServer();
    ASSERT_TRUE(Connect(client));
    LogCapture log;
    // One byte over the limit. The ordering test above sends a message of exactly the maximum
    // size, so together they fix the boundary.
    const std::vector<std::uint8_t> tooLarge(client.net.MaxMessageSize() + 1, 1);
    EXPECT_FALSE(client.net.Send(kServerConnectionId, NetChannel::Reliable, std::span<const std::uint8_t>()));
    EXPECT_FALSE(client.net.Send(kServerConnectionId, NetChannel::Reliable, tooLarge));
    // Counted at this point, so the two errors belong to the empty and the oversized message, not
    // to the two refusals that follow.
    EXPECT_EQ(log.Count(LogKind::Error, "Cannot send a message of"), 2);
    EXPECT_FALSE(server.net.Send(9, NetChannel::Reliable, Text("nobody")));
    // The value 2 lies just past the two channels. An enum can hold it through a cast, so Send
    // must check the range itself.
    EXPECT_FALSE(client.net.Send(kServerConnectionId, static_cast<NetChannel>(2), Text("no such channel")));
    // Refused messages must leave the counter untouched, which shows that the checks run before
    // anything is counted.
    EXPECT_EQ(client.net.PayloadBytesSent(), 0u);
}

// --- host mode: the in-process connection ---

TEST_F(NetTransportLoopback, InProcessConnectionBehavesLikeASocket) {
    StartServer();
    Endpoint local;
    ASSERT_TRUE(local.net.StartLocalClient(server.net));
    EXPECT_FALSE(local.net.IsConnected(kServerConnectionId));  // not before its Poll, as with a socket
    // Each side learns of the connection from its own Poll, so game code can treat the host's
    // player like a remote one.
    server.Poll();
    local.Poll();
    ASSERT_EQ(server.Count(NetEventType::Connected, kLocalConnectionId), 1);
    ASSERT_EQ(local.Count(NetEventType::Connected, kServerConnectionId), 1);
    EXPECT_EQ(server.net.AddressText(kLocalConnectionId), "local");
    ASSERT_TRUE(Connect(client));  // a remote client next to it is connection 1
    EXPECT_EQ(server.net.Connections(), (std::vector<ConnectionId>{0, 1}));

    // Nothing is delivered before the sender flushes.
    const std::uint8_t ten[10] = {};
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(local.net.Send(kServerConnectionId, NetChannel::Reliable, ten));
    ASSERT_TRUE(local.net.Send(kServerConnectionId, NetChannel::Unreliable, Text("state")));
    server.Poll();
    EXPECT_EQ(server.Count(NetEventType::Data), 0);
    local.net.Flush();
    server.Poll();
    EXPECT_EQ(server.Messages(NetChannel::Reliable).size(), 3u);
    EXPECT_EQ(server.Messages(NetChannel::Unreliable), (std::vector<std::vector<std::uint8_t>>{Text("state")}));
    EXPECT_EQ(server.Count(NetEventType::Data, kLocalConnectionId), 4);
    // Counted as datagrams: one per channel, its batch plus the estimated overhead.
    EXPECT_EQ(local.net.PayloadBytesSent(), 35u);
    // Each message is framed by one length byte: three of 10 + 1 make 33, and "state" makes 5 + 1
    // = 6. The two channels are batched separately, hence twice the overhead and two datagrams.
    // The payload count above leaves the framing out: 30 + 5 = 35.
    EXPECT_EQ(local.net.BytesSentWithOverhead(), 3 * 11 + 6 + 2 * NetTransport::kLocalDatagramOverhead);
    EXPECT_EQ(local.net.DatagramsSent(), 2u);

    // Ordered both ways, many messages in one frame.
    for (std::uint32_t i = 0; i < 500; ++i) {
        NetWriter w;
        w.WriteVarU32(i);
        ASSERT_TRUE(server.net.Send(kLocalConnectionId, NetChannel::Reliable, w));
    }
    // One Flush and one Poll have to move all 500. With no socket in between there is nothing to
    // wait for, so no pump is used.
    server.net.Flush();
    local.Poll();
    const auto got = local.Messages(NetChannel::Reliable);
    ASSERT_EQ(got.size(), 500u);
    for (std::uint32_t i = 0; i < 500; ++i) EXPECT_EQ(NetReader(got[i]).ReadVarU32("i"), i);

    // A kick: the message sent before it arrives, then the connection ends on both sides.
    ASSERT_TRUE(server.net.Send(kLocalConnectionId, NetChannel::Reliable, Text("bye")));
    // The message queued just before has not been flushed, so the kick itself has to pass it on,
    // as it does over a socket.
    server.net.Kick(kLocalConnectionId, "test");
    EXPECT_FALSE(server.net.Send(kLocalConnectionId, NetChannel::Reliable, Text("late")));
    local.Poll();
    server.Poll();
    EXPECT_EQ(local.Messages(NetChannel::Reliable).back(), Text("bye"));
    ASSERT_EQ(local.Count(NetEventType::Disconnected), 1);
    EXPECT_EQ(local.Last(NetEventType::Disconnected)->reason, DisconnectReason::Kicked);
    EXPECT_EQ(server.Last(NetEventType::Disconnected)->connection, kLocalConnectionId);
    EXPECT_EQ(server.Last(NetEventType::Disconnected)->reason, DisconnectReason::Kicked);
    EXPECT_FALSE(local.net.Send(kServerConnectionId, NetChannel::Reliable, Text("after")));

    // A new in-process client is connection 0 again; its Stop reaches the server as Normal,
    // and the server's Stop reaches its client the same way.
    Endpoint again;
    // The server has already reported the end of the previous in-process client, which makes
    // connection 0 available again.
    ASSERT_TRUE(again.net.StartLocalClient(server.net));
    server.Poll();
    again.Poll();
    ASSERT_EQ(server.Count(NetEventType::Connected, kLocalConnectionId), 2);
    again.net.Stop();
    server.Poll();
    EXPECT_EQ(server.Count(NetEventType::Disconnected, kLocalConnectionId), 2);
    EXPECT_EQ(server.Last(NetEventType::Disconnected)->reason, DisconnectReason::Normal);
    Endpoint third;
    ASSERT_TRUE(third.net.StartLocalClient(server.net));
    // The client has seen its connection, but the server stops without another Poll. The client
    // must still be told.
    third.Poll();
    server.net.Stop();
    third.Poll();
    ASSERT_EQ(third.Count(NetEventType::Disconnected), 1);
    EXPECT_EQ(third.Last(NetEventType::Disconnected)->reason, DisconnectReason::Normal);
}

TEST_F(NetTransportLoopback, InProcessClientTakesAConnectionSlot) {
    NetSettings settings = Settings();
    // The in-process client fills this single slot without sending a message, unlike a remote
    // client, which has to speak first.
    settings.maxConnections = 1;
    StartServer(settings);
    Endpoint local;
    ASSERT_TRUE(local.net.StartLocalClient(server.net));
    Endpoint extraLocal;
    EXPECT_FALSE(extraLocal.net.StartLocalClient(server.net));  // one in-process client per server
    ASSERT_TRUE(client.net.StartClient(Settings()));
    ASSERT_TRUE(client.net.Connect(server.Address()));
    ASSERT_TRUE(PumpUntil({&server, &client, &local}, [&] { return client.Count(NetEventType::Disconnected) == 1; }));
    EXPECT_EQ(client.Last(NetEventType::Disconnected)->reason, DisconnectReason::ServerFull);
    EXPECT_EQ(server.net.Connections(), (std::vector<ConnectionId>{kLocalConnectionId}));

    // And a server already full of remote clients refuses the in-process one the same way.
    Endpoint server2;
    ASSERT_TRUE(server2.net.StartServer(settings));
    Endpoint remote;
    ASSERT_TRUE(remote.net.StartClient(Settings()));
    ASSERT_TRUE(remote.net.Connect(server2.Address()));
    ASSERT_TRUE(PumpUntil({&server2, &remote}, [&] { return remote.Count(NetEventType::Connected) == 1; }));
    // The remote client must send something to hold the slot; connected but silent, it would not
    // make the server full.
    ASSERT_TRUE(remote.net.Send(kServerConnectionId, NetChannel::Reliable, Text("ready")));
    ASSERT_TRUE(PumpUntil({&server2, &remote}, [&] { return server2.Count(NetEventType::Data) == 1; }));
    Endpoint lateLocal;
    // Starting succeeds even though the server is full, and the refusal arrives as an event at the
    // next Poll. Only a second in-process client on the same server makes the call itself return
    // false, as above.
    ASSERT_TRUE(lateLocal.net.StartLocalClient(server2.net));
    lateLocal.Poll();
    ASSERT_EQ(lateLocal.Count(NetEventType::Disconnected), 1);
    EXPECT_EQ(lateLocal.Last(NetEventType::Disconnected)->reason, DisconnectReason::ServerFull);
}

// --- hardening ---

TEST_F(NetTransportLoopback, MalformedDatagramsAreDroppedAndTheServerKeepsServing) {
    StartServer();
    Endpoint attacker;  // an unconnected client socket throwing raw datagrams
    ASSERT_TRUE(attacker.net.StartClient(Settings()));
    const std::uint32_t wrongCookie = 0x12345678;
    // Each entry breaks a different rule, among them a header with no command, a command cut off
    // after its first byte, a command number past ENet's last one, and the right prefix with the
    // wrong length.
    const std::vector<std::vector<std::uint8_t>> table = {
        {0x00},
        {0x80, 0x00, 0x01},
        EnetDatagram::Header(0).bytes,
        EnetDatagram::Header(0).U8(ENET_PROTOCOL_COMMAND_PING).bytes,
        EnetDatagram::Header(0).Command(13).bytes,
        EnetDatagram::Header(0).Reliable(900, 10).bytes,
        EnetDatagram::Header(0).Fragment(0, 2, 0, 100, 0, 0).bytes,
        EnetDatagram::Header(0).Fragment(10, 0, 0, 100, 0, 10).bytes,
        EnetDatagram::Header(0).Fragment(10, 2, 2, 100, 0, 10).bytes,
        EnetDatagram::Header(0).Fragment(1, 50, 0, 10, 0, 1).bytes,
        EnetDatagram::Header(0).Fragment(10, 2, 1, 100, 95, 10).bytes,
        EnetDatagram::Header(0).Fragment(10, 2, 0, 1u << 30, 0, 10).bytes,
        EnetDatagram::Header(0).Fragment(0, 1, 0, 10, 0, 0, ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT).bytes,
        EnetDatagram::Header(ENET_PROTOCOL_HEADER_FLAG_COMPRESSED).Reliable(1, 1).bytes,
        EnetDatagram::Header(EnetDatagramScreen::kNoPeer).Connect(wrongCookie).bytes,  // no valid cookie
        Text("KXYZ garbage"),
        Text("KRLY no handler is set"),
        Text("KHLO too short"),
    };
    for (const auto& datagram : table) ASSERT_TRUE(attacker.net.SendRawDatagram(server.Address(), datagram));
    // Expects an exact count: every entry has to be dropped once. One that got through to ENet or
    // was swallowed silently would leave the total short.
    ASSERT_TRUE(PumpUntil({&server}, [&] { return server.net.DroppedDatagrams() == table.size(); }, 200));

    std::mt19937 random(3);
    // Random bytes may form anything, so no drop count is expected here. What matters is that
    // nobody gets connected and that the server still runs.
    for (int i = 0; i < 1000; ++i) {
        std::vector<std::uint8_t> noise(1 + random() % 1400);
        for (auto& b : noise) b = static_cast<std::uint8_t>(random());
        ASSERT_TRUE(attacker.net.SendRawDatagram(server.Address(), noise));
        // Emptying the socket every 50 datagrams keeps its receive buffer from filling, so the
        // server gets to process the noise.
        if (i % 50 == 0) server.Poll(1);
    }
    PumpUntil({&server}, [] { return false; }, 20);
    EXPECT_EQ(server.Count(NetEventType::Connected), 0);
    EXPECT_TRUE(server.net.IsServer());

    ASSERT_TRUE(Connect(client));
    ASSERT_TRUE(client.net.Send(kServerConnectionId, NetChannel::Reliable, Text("still here")));
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return server.Count(NetEventType::Data) == 1; }));
}

TEST_F(NetTransportLoopback, AConnectWithoutTheChallengeNeverTakesASlot) {
    NetSettings settings = Settings();
    settings.maxConnections = 1;
    StartServer(settings);
    Endpoint spoofer;
    ASSERT_TRUE(spoofer.net.StartClient(Settings()));
    // Five connects with different ids and a cookie of 0. If one of them took the only slot, the
    // real client below would be refused.
    for (std::uint32_t id = 1; id <= 5; ++id)
        spoofer.net.SendRawDatagram(server.Address(), EnetDatagram::Header(EnetDatagramScreen::kNoPeer).Connect(0, id).bytes);
    ASSERT_TRUE(PumpUntil({&server}, [&] { return server.net.DroppedDatagrams() == 5; }, 200));
    ASSERT_TRUE(Connect(client));  // the only slot is still free
}

TEST_F(NetTransportLoopback, AStalledHandshakeHoldsNoGameSlotButCountsForItsAddress) {
    // Without the challenge a connect from anywhere reaches ENet; the handshake time-out
    // bounds how long one that never completes holds a peer of its address.
    NetSettings settings = Settings();
    settings.maxConnections = 2;
    settings.maxPeersPerAddress = 2;
    settings.requireChallenge = false;
    settings.handshakeTimeoutMs = 3000;
    ManualClock clock;
    // Installed before the server starts, so its deadlines are measured on this clock, which moves
    // only when the test advances it. However slowly the machine runs, the handshake cannot expire
    // early.
    server.net.SetClock(&clock);
    StartServer(settings);
    Endpoint stalled;
    ASSERT_TRUE(stalled.net.StartClient(Settings()));
    stalled.net.SendRawDatagram(server.Address(), EnetDatagram::Header(EnetDatagramScreen::kNoPeer).Connect(0).bytes);
    // Five rounds give the raw connect time to reach the server and occupy its peer before the
    // real client arrives.
    PumpUntil({&server}, [] { return false; }, 5);

    ASSERT_TRUE(Join(client));
    EXPECT_EQ(client.Count(NetEventType::Disconnected), 0);

    // The stalled handshake and the client are this address's two peers: a third connect
    // is ignored, not refused, while the handshake lasts.
    Endpoint third;
    // The third client hears nothing while it is being ignored, so the server's drop counter is
    // the one sign that its connect has arrived.
    const std::uint64_t droppedBefore = server.net.DroppedDatagrams();
    ASSERT_TRUE(third.net.StartClient(Settings()));
    ASSERT_TRUE(third.net.Connect(server.Address()));
    ASSERT_TRUE(PumpUntil({&server, &third}, [&] { return server.net.DroppedDatagrams() > droppedBefore; }));
    EXPECT_EQ(third.Count(NetEventType::Disconnected), 0);

    // Takes seconds: 3.0 reaches the 3000 ms limit exactly.
    clock.Advance(3.0);  // the handshake is dropped; the third connect's retransmission gets in
    ASSERT_TRUE(PumpUntil({&server, &client, &third}, [&] {
        return third.Count(NetEventType::Connected) == 1 && server.Count(NetEventType::Connected) == 2;
    }));
    // The stalled handshake never became a connection and used up no id.
    EXPECT_EQ(server.net.Connections(), (std::vector<ConnectionId>{1, 2}));
}

TEST_F(NetTransportLoopback, UnidentifiedConnectionsWaitInSparePeersForTheGameSlots) {
    NetSettings settings = Settings();
    settings.maxConnections = 1;
    StartServer(settings);
    Endpoint second;
    // The server has one game slot but accepts two connections, because extra peers hold those
    // that have not spoken yet. A client must not take Connected to mean that it has a place.
    ASSERT_TRUE(Connect(client));  // connected, but silent: no game slot yet
    ASSERT_TRUE(Connect(second));
    EXPECT_EQ(server.net.Connections(), (std::vector<ConnectionId>{1, 2}));

    // The first to send a message takes the slot; the other is refused when it speaks.
    ASSERT_TRUE(second.net.Send(kServerConnectionId, NetChannel::Reliable, Text("ready")));
    ASSERT_TRUE(PumpUntil({&server, &second}, [&] { return server.Count(NetEventType::Data) == 1; }));
    ASSERT_TRUE(client.net.Send(kServerConnectionId, NetChannel::Reliable, Text("ready")));
    ASSERT_TRUE(PumpUntil({&server, &client, &second}, [&] { return client.Count(NetEventType::Disconnected) == 1; }));
    EXPECT_EQ(client.Last(NetEventType::Disconnected)->reason, DisconnectReason::ServerFull);
    EXPECT_EQ(server.Count(NetEventType::Data), 1);  // the refused connection's message is not delivered
    EXPECT_EQ(server.net.Connections(), (std::vector<ConnectionId>{2}));

    // With the slot taken, a new connect is refused at once.
    Endpoint late;
    // The outcome differs from the two clients above: it sees no Connected at all, because the
    // slot is already taken when it arrives.
    ASSERT_TRUE(late.net.StartClient(Settings()));
    ASSERT_TRUE(late.net.Connect(server.Address()));
    ASSERT_TRUE(PumpUntil({&server, &second, &late}, [&] { return late.Count(NetEventType::Disconnected) == 1; }));
    EXPECT_EQ(late.Last(NetEventType::Disconnected)->reason, DisconnectReason::ServerFull);
    EXPECT_EQ(late.Count(NetEventType::Connected), 0);
}

TEST_F(NetTransportLoopback, AConnectionThatSendsNothingIsDroppedAfterTheIdentifyTimeOut) {
    NetSettings settings = Settings();
    settings.identifyTimeoutMs = 5000;
    ManualClock clock;
    server.net.SetClock(&clock);
    StartServer(settings);
    Endpoint player;
    ASSERT_TRUE(Connect(client));  // completes the handshake, then only answers pings
    ASSERT_TRUE(Join(player));

    // The two steps straddle the limit: 4.9 s is below 5000 ms and 5.1 s is above it. The ten
    // rounds after the first step give the server every chance to drop somebody too early.
    clock.Advance(4.9);
    PumpUntil({&server, &client, &player}, [] { return false; }, 10);
    EXPECT_EQ(server.Count(NetEventType::Disconnected), 0);

    clock.Advance(0.2);
    ASSERT_TRUE(PumpUntil({&server, &client, &player}, [&] {
        return client.Count(NetEventType::Disconnected) == 1 && server.Count(NetEventType::Disconnected) == 1;
    }));
    EXPECT_EQ(client.Last(NetEventType::Disconnected)->reason, DisconnectReason::Timeout);
    EXPECT_EQ(server.Last(NetEventType::Disconnected)->connection, 1u);
    EXPECT_EQ(server.Last(NetEventType::Disconnected)->reason, DisconnectReason::Timeout);
    EXPECT_EQ(server.net.Connections(), (std::vector<ConnectionId>{2}));  // the player that spoke stays
}

TEST_F(NetTransportLoopback, WithEveryPeerBusyANewConnectReplacesTheOldestUnidentifiedConnection) {
    NetSettings settings = Settings();
    settings.maxConnections = 2;
    settings.spareHandshakePeers = 0;  // two ENet peers in all
    StartServer(settings);
    Endpoint silent, player, late;
    // One of the two peers stays with this silent client and the other goes to the player, so the
    // next connect finds none free.
    ASSERT_TRUE(Connect(silent));  // holds a peer, never speaks
    ASSERT_TRUE(Join(player));

    ASSERT_TRUE(Join(late, Settings()));  // at once, not after the identify time-out
    EXPECT_EQ(late.Count(NetEventType::Disconnected), 0);
    // The silent client was not polled while the late one joined, so it reads its notice only
    // here. The reason is Timeout, although it was removed to make room and not because its time
    // ran out.
    ASSERT_TRUE(PumpUntil({&server, &silent, &player, &late}, [&] { return silent.Count(NetEventType::Disconnected) == 1; }));
    EXPECT_EQ(silent.Last(NetEventType::Disconnected)->reason, DisconnectReason::Timeout);
    EXPECT_EQ(server.net.EvictedPeers(), 1u);
    EXPECT_EQ(server.net.Connections(), (std::vector<ConnectionId>{2, 3}));  // the player who spoke stays
    EXPECT_EQ(player.Count(NetEventType::Disconnected), 0);
}

TEST_F(NetTransportLoopback, StalledHandshakesFillingEverySparePeerCannotKeepAClientOut) {
    NetSettings settings = Settings();
    settings.maxConnections = 1;
    // One game slot and three spare peers make four peers, exactly as many as the raw connects
    // sent below. All come from one address, whose limit of 8 is not reached, so a full pool is
    // the only thing in the way.
    settings.spareHandshakePeers = 3;
    settings.requireChallenge = false;  // so raw connects reach ENet
    ManualClock clock;                  // the handshake time-out never runs out here
    server.net.SetClock(&clock);
    StartServer(settings);
    Endpoint stalled;
    ASSERT_TRUE(stalled.net.StartClient(Settings()));
    for (std::uint32_t id = 1; id <= 4; ++id)
        stalled.net.SendRawDatagram(server.Address(), EnetDatagram::Header(EnetDatagramScreen::kNoPeer).Connect(0, id).bytes);
    PumpUntil({&server}, [] { return false; }, 10);
    EXPECT_EQ(server.net.EvictedPeers(), 0u);  // four peers, four handshakes

    for (int round = 0; round < 3; ++round) {  // each new connect finds the pool full
        Endpoint player;
        ASSERT_TRUE(Join(player)) << "round " << round;
        player.net.Disconnect(kServerConnectionId);
        // Waits until the player's connection is gone, so the raw connect sent next fills its
        // place and the pool is full again for the following round. Its ids start at 100 and stay
        // clear of the first four.
        ASSERT_TRUE(PumpUntil({&server, &player}, [&] { return server.net.Connections().empty(); }));
        stalled.net.SendRawDatagram(server.Address(),
                                    EnetDatagram::Header(EnetDatagramScreen::kNoPeer).Connect(0, 100 + round).bytes);
        PumpUntil({&server}, [] { return false; }, 5);
    }
    // Each player pushed out one handshake. More would mean that peers were cleared without need.
    EXPECT_EQ(server.net.EvictedPeers(), 3u);  // one stalled handshake for each player
}

TEST_F(NetTransportLoopback, OnePollReadsEverythingWaitingPastOversizedDatagrams) {
    StartServer();
    // Connected before the flood, so its message at the end of the queue belongs to an established
    // connection and must be delivered.
    ASSERT_TRUE(Join(client));
    Endpoint attacker;
    ASSERT_TRUE(attacker.net.StartClient(Settings()));
    const std::vector<std::uint8_t> oversized(5000, 0x01);  // larger than ENet's receive buffer
    const std::vector<std::uint8_t> junk = {0x00};
    // Loopback delivers each datagram during its send: all of them wait for the next Poll,
    // more than ENet reads in one call, with oversized ones in the way of the rest.
    constexpr int kJunk = 300;
    // Rounds 0, 100 and 200 add an oversized datagram each, so 303 are waiting, and the drop count
    // below expects 300 + 3.
    for (int i = 0; i < kJunk; ++i) {
        if (i % 100 == 0) {
            ASSERT_TRUE(attacker.net.SendRawDatagram(server.Address(), oversized));
        }
        ASSERT_TRUE(attacker.net.SendRawDatagram(server.Address(), junk));
    }
    ASSERT_TRUE(client.net.Send(kServerConnectionId, NetChannel::Reliable, Text("after the flood")));
    client.net.Flush();
    const std::uint64_t before = server.net.DroppedDatagrams();
    const int dataBefore = server.Count(NetEventType::Data);
    // A single Poll without a pump. If reading stopped at the first oversized datagram or after
    // one ENet call, the client's message behind them would be late.
    server.Poll();
    EXPECT_EQ(server.net.DroppedDatagrams() - before, kJunk + 3u);
    ASSERT_EQ(server.Count(NetEventType::Data), dataBefore + 1);
    EXPECT_EQ(server.seen.back().data, Text("after the flood"));
}

TEST_F(NetTransportLoopback, ATruncatedDatagramIsCountedAsDroppedWhateverTheHandlingBeforeItLeftInErrno) {
    StartServer();
    ASSERT_TRUE(Join(client));
    // Returning true claims the datagram, so it is not counted as dropped. The handler runs
    // between two socket reads, which is what lets its errno reach the next one.
    server.net.SetRawDatagramHandler([](const NetAddress&, std::span<const std::uint8_t>) {
        errno = EPERM;  // as a refused send of our own would leave it
        return true;
    });
    Endpoint attacker;
    ASSERT_TRUE(attacker.net.StartClient(Settings()));
    // The order matters: the handler has to run directly before the oversized datagram is read.
    ASSERT_TRUE(attacker.net.SendRawDatagram(server.Address(), Text("KRLY relay control")));
    ASSERT_TRUE(attacker.net.SendRawDatagram(server.Address(), std::vector<std::uint8_t>(5000, 0x01)));
    ASSERT_TRUE(client.net.Send(kServerConnectionId, NetChannel::Reliable, Text("after it")));
    client.net.Flush();
    const std::uint64_t before = server.net.DroppedDatagrams();
    const int dataBefore = server.Count(NetEventType::Data);
    server.Poll();
    // The one drop is the oversized datagram. It must count neither as a socket failure nor end
    // the reading, as the last check shows with the message behind it.
    EXPECT_EQ(server.net.DroppedDatagrams() - before, 1u);
    EXPECT_EQ(server.net.SocketFailures(), 0u);
    ASSERT_EQ(server.Count(NetEventType::Data), dataBefore + 1);
}

TEST_F(NetTransportLoopback, WhatTheReceiveBudgetLeavesWaitsForTheNextPoll) {
    NetSettings settings = Settings();
    settings.receiveBudgetUs = 0;  // one ENet call per Poll
    StartServer(settings);
    Endpoint attacker;
    ASSERT_TRUE(attacker.net.StartClient(Settings()));
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(attacker.net.SendRawDatagram(server.Address(), std::vector<std::uint8_t>{0x00}));
    server.Poll();
    // One ENet call reads up to 256 datagrams, so 300 - 256 = 44 stay in the socket's buffer for
    // the second Poll. The budget postpones work and throws nothing away.
    EXPECT_EQ(server.net.DroppedDatagrams(), 256u);
    server.Poll();
    EXPECT_EQ(server.net.DroppedDatagrams(), 300u);
}

TEST_F(NetTransportLoopback, AsksForALargeReceiveBuffer) {
    NetSettings settings = Settings();
    settings.receiveBufferBytes = 1 << 20;
    StartServer(settings);
    // Stays 0 if the file cannot be opened or read, in which case the test skips itself.
    int systemCap = 0;
    if (FILE* f = std::fopen("/proc/sys/net/core/rmem_max", "r")) {
        if (std::fscanf(f, "%d", &systemCap) != 1) systemCap = 0;
        std::fclose(f);
    }
    if (systemCap < settings.receiveBufferBytes) GTEST_SKIP() << "the system caps receive buffers at " << systemCap;
    // At least, not exactly: a system may grant more than was asked, and Linux doubles the
    // request.
    EXPECT_GE(server.net.ReceiveBufferSize(), static_cast<std::size_t>(settings.receiveBufferBytes));
}

TEST_F(NetTransportLoopback, APeerSendingMalformedBatchesIsDroppedAlone) {
    NetSettings settings = Settings();
    settings.requireChallenge = false;  // a bare ENet peer, as a hostile program would be
    StartServer(settings);
    ASSERT_TRUE(Connect(client));

    // A plain ENet client with one peer, two channels and no bandwidth limits. It goes around the
    // transport's own batching, so the test can send bytes that the transport would never produce.
    ENetHost* raw = enet_host_create(nullptr, 1, 2, 0, 0);
    ASSERT_NE(raw, nullptr);
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = server.net.ListenPort();
    ENetPeer* peer = enet_host_connect(raw, &address, 2, 0);
    ENetEvent event;
    bool rawConnected = false;
    bool rawDropped = false;
    enet_uint32 dropReason = 0;
    // Handles whatever is waiting without blocking. ENet hands a received packet over to the
    // caller, so it has to be destroyed here.
    auto serviceRaw = [&] {
        while (enet_host_service(raw, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) rawConnected = true;
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                rawDropped = true;
                dropReason = event.data;
            }
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        }
    };
    // The raw host is not an Endpoint, so the condition services it once per round, after the
    // server's turn.
    ASSERT_TRUE(PumpUntil({&server}, [&] {
        serviceRaw();
        return rawConnected && server.Count(NetEventType::Connected) == 2;
    }));

    LogCapture log;
    const std::uint8_t badBatch[] = {5, 'a'};  // claims 5 bytes, carries 1
    // Sent reliably on the first channel and accepted by ENet itself, so the fault is found only
    // when the transport splits the batch into messages.
    enet_peer_send(peer, 0, enet_packet_create(badBatch, sizeof badBatch, ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(raw);
    ASSERT_TRUE(PumpUntil({&server}, [&] {
        serviceRaw();
        return rawDropped && server.Count(NetEventType::Disconnected) == 1;
    }));
    EXPECT_EQ(server.Last(NetEventType::Disconnected)->connection, 2u);
    EXPECT_EQ(server.Last(NetEventType::Disconnected)->reason, DisconnectReason::Error);
    EXPECT_EQ(log.Count(LogKind::Warning, "Dropping connection 2 (127.0.0.1:"), 1);
    EXPECT_EQ(log.Count("malformed data"), 1);
    // Nothing of a broken batch is delivered, not even the byte that did arrive.
    EXPECT_EQ(server.Count(NetEventType::Data), 0);
    EXPECT_NE(dropReason, 0u);  // told why, not left to time out
    // Also frees the peer, which must not be used afterwards.
    enet_host_destroy(raw);

    // The other client is untouched.
    ASSERT_TRUE(client.net.Send(kServerConnectionId, NetChannel::Reliable, Text("fine")));
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return server.Count(NetEventType::Data) == 1; }));
    EXPECT_EQ(server.Last(NetEventType::Data)->connection, 1u);
}

// --- relay hooks ---

TEST_F(NetTransportLoopback, RawRelayDatagramsGoToTheHandlerAndNeverToENet) {
    StartServer();
    std::vector<std::pair<NetAddress, std::vector<std::uint8_t>>> atServer, atClient;
    // Runs inside the server's Poll, so the reply is sent while the transport is still reading its
    // socket.
    server.net.SetRawDatagramHandler([&](const NetAddress& from, std::span<const std::uint8_t> d) {
        atServer.push_back({from, {d.begin(), d.end()}});
        server.net.SendRawDatagram(from, Text("KRLYpong"));  // answering from inside the hook
        return true;
    });
    ASSERT_TRUE(client.net.StartClient(Settings()));
    // The return value tells whether the handler takes the datagram. "KRLYpong" has 8 bytes and is
    // taken; "KRLY longer one" has 15 and is refused, which gives the single drop expected at the
    // end.
    client.net.SetRawDatagramHandler([&](const NetAddress& from, std::span<const std::uint8_t> d) {
        atClient.push_back({from, {d.begin(), d.end()}});
        return d.size() == 8;
    });
    // This overload takes the address as text. It works on a client that has not called Connect
    // yet, so relay traffic can come before the connection.
    ASSERT_TRUE(client.net.SendRawDatagram("127.0.0.1:" + std::to_string(server.net.ListenPort()), Text("KRLYping")));
    EXPECT_EQ(client.net.DatagramsSent(), 1u);
    // Raw datagrams carry no framing and no ENet header, so the cost is the 8 bytes plus the IP
    // and UDP estimate.
    EXPECT_EQ(client.net.BytesSentWithOverhead(), 8 + NetTransport::kUdpIpOverhead);
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return !atClient.empty(); }));
    ASSERT_EQ(atServer.size(), 1u);
    EXPECT_EQ(atServer[0].first, (NetAddress{kLoopback, client.net.ListenPort()}));
    EXPECT_EQ(atServer[0].second, Text("KRLYping"));
    EXPECT_EQ(atClient[0].first, server.Address());
    EXPECT_EQ(atClient[0].second, Text("KRLYpong"));
    EXPECT_EQ(server.net.DroppedDatagrams(), 0u);

    // The same socket then connects normally; a refused relay datagram counts as dropped.
    ASSERT_TRUE(client.net.Connect(server.Address()));
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return client.Count(NetEventType::Connected) == 1; }));
    server.net.SendRawDatagram(client.Address(), Text("KRLY longer one"));
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return client.net.DroppedDatagrams() == 1; }));
    // Neither the datagrams the handlers took nor the refused one may turn up as game data.
    EXPECT_EQ(server.Count(NetEventType::Data) + client.Count(NetEventType::Data), 0);
}
