// The relay on loopback UDP, driven step by step from the test on a manual clock, with the
// host's and the clients' sides of the handshake on plain sockets.
#include <gtest/gtest.h>

#include "matchmaker/MatchRegistry.h"
#include "matchmaker/MatchRelay.h"
#include "matchmaker/MatchmakerTestSupport.h"
#include "matchmaker/ServiceLog.h"
#include "platform/net/RelayClient.h"
#include "platform/net/RelayHost.h"
#include "support/LogCapture.h"

using namespace std::chrono_literals;

namespace {

// Each test runs the real registry and relay against one manual clock, with hosts and clients on
// loopback sockets. Settings are changed first, then Start builds the registry and the relay from
// them, and after that time moves only through clock.Advance and datagrams only through Pump. The
// registry owns matches, seats and tokens, while the relay owns the sessions that carry traffic,
// so the tests change one side and check the effect on the other. Tests that advance the clock
// must send heartbeats for each match they still need.
class MatchRelayTest : public ::testing::Test {
protected:
    void Start() {
        registry = std::make_unique<MatchRegistry>(settings, log);
        relay = std::make_unique<MatchRelay>(settings, *registry, log);
        ASSERT_TRUE(relay->Open("127.0.0.1", 0));
        relayAddress = {0x7F000001, static_cast<std::uint16_t>(relay->Port())};
    }
    void TearDown() override { log.Flush(); }

    struct Match {
        std::uint64_t id = 0;
        RelayToken hostToken{};
    };
    // The host takes one of the seats: a match with two clients reports 3. The check is EXPECT
    // because gtest's ASSERT macros need a function returning void.
    Match CreateMatch(int size = 8) {
        Match m;
        EXPECT_TRUE(registry->Create("relayed", size, true, "", "127.0.0.1", m.id, m.hostToken).Ok());
        return m;
    }
    RelayToken JoinToken(const Match& m) {
        RelayToken t{};
        EXPECT_TRUE(registry->Join(m.id, "", "127.0.0.1", t).Ok());
        return t;
    }
    // Reads the seat count from the match list, where a seat held by an unredeemed token counts
    // too. The list carries ids as text, hence the formatting before the comparison. An unlisted
    // match gives -1, which no real count can equal.
    int Current(const Match& m) {
        std::vector<MatchSummary> list;
        registry->List({}, list);
        for (const auto& s : list)
            if (s.id == RelayMessage::FormatMatchId(m.id)) return s.current;
        return -1;
    }
    void KeepAlive(const Match& m) { ASSERT_TRUE(registry->Heartbeat(m.id, m.hostToken).Ok()); }

    // Runs the relay and every endpoint until nothing more happens (loopback delivers at once).
    void Pump(std::initializer_list<TestUdpSocket*> sockets) {
        // One admission takes several hops: the client's join to the relay, a notice to the host,
        // the host's answer, then the verdict to the client. Each round moves them on, and six
        // leave some to spare. A socket left out of the list is not dispatched, so what it was
        // sent stays queued; tests use that to keep an endpoint silent.
        for (int i = 0; i < 6; ++i) {
            relay->PollOnce(0);
            for (auto* s : sockets) s->Dispatch();
        }
    }
    // Empties the kept list, so a second call returns only what arrived since the first.
    std::vector<std::string> Texts(TestUdpSocket& s) {
        std::vector<std::string> out;
        for (auto& d : s.Kept()) out.push_back(d.Text());
        s.Kept().clear();
        return out;
    }

    // A registered host and one admitted client, the common start.
    struct Party {
        // The sockets are declared before the endpoints that use their hooks, so they are
        // destroyed after them.
        TestUdpSocket hostSocket;
        TestUdpSocket clientSocket;
        std::unique_ptr<RelayHost> host;
        std::unique_ptr<RelayClient> client;
    };
    // Takes a join token of its own and leaves the match with one session and two seats in use.
    // The host sends its registration before the client asks, and the clock does not move
    // meanwhile.
    void Admit(Party& p, const Match& m) {
        p.host = std::make_unique<RelayHost>(p.hostSocket.Hooks(), relayAddress, m.id, m.hostToken);
        p.host->Update(clock.Now());
        p.client = std::make_unique<RelayClient>(p.clientSocket.Hooks(), relayAddress, m.id, JoinToken(m));
        p.client->Update(clock.Now());
        Pump({&p.hostSocket, &p.clientSocket});
        ASSERT_EQ(p.host->GetState(), RelayHost::State::Registered);
        ASSERT_EQ(p.client->GetState(), RelayClient::State::Admitted);
    }

    // Declaration order matters: TestSettings needs the clock, and the relay is declared after the
    // registry it refers to, so it is destroyed first.
    ManualClock clock;
    MatchmakerSettings settings = TestSettings(clock);
    ServiceLog log;
    std::unique_ptr<MatchRegistry> registry;
    std::unique_ptr<MatchRelay> relay;
    NetAddress relayAddress;
};

TEST_F(MatchRelayTest, ForwardsBothWaysAndGivesEachClientItsOwnPort) {
    Start();
    const Match m = CreateMatch();
    Party a;
    Admit(a, m);
    TestUdpSocket secondClient;
    RelayClient b(secondClient.Hooks(), relayAddress, m.id, JoinToken(m));
    b.Update(clock.Now());
    // The first client's host has to be pumped as well, since it must answer the notice about the
    // second client before that one is admitted.
    Pump({&a.hostSocket, &a.clientSocket, &secondClient});
    ASSERT_EQ(b.GetState(), RelayClient::State::Admitted);
    EXPECT_EQ(Current(m), 3);

    a.clientSocket.Send(relayAddress, "from a");
    secondClient.Send(relayAddress, "from b");
    Pump({&a.hostSocket});
    auto& atHost = a.hostSocket.Kept();
    ASSERT_EQ(atHost.size(), 2u);
    // The host sees two distinct peers on the relay's address, neither of them its main port.
    EXPECT_EQ(atHost[0].Text(), "from a");
    EXPECT_EQ(atHost[1].Text(), "from b");
    EXPECT_EQ(atHost[0].from.ipv4, relayAddress.ipv4);
    EXPECT_NE(atHost[0].from.port, atHost[1].from.port);
    EXPECT_NE(atHost[0].from.port, relayAddress.port);

    // Answers to each peer reach the right client, from the relay's main port.
    a.hostSocket.Send(atHost[1].from, "to b");
    // The answers go out in the opposite order to the arrivals, so matching them to clients by
    // order alone would fail. atHost refers to the socket's own list, so both sender addresses
    // must be used before it is cleared.
    a.hostSocket.Send(atHost[0].from, "to a");
    atHost.clear();
    Pump({&a.clientSocket, &secondClient});
    ASSERT_EQ(a.clientSocket.Kept().size(), 1u);
    EXPECT_EQ(a.clientSocket.Kept()[0].from, relayAddress);
    EXPECT_EQ(Texts(a.clientSocket), std::vector<std::string>{"to a"});
    EXPECT_EQ(Texts(secondClient), std::vector<std::string>{"to b"});
    const MatchRelayStats stats = relay->Stats();
    // Two texts went each way; the handshake datagrams are not in these counts.
    EXPECT_EQ(stats.toHost, 2u);
    EXPECT_EQ(stats.toClient, 2u);
    EXPECT_EQ(stats.sessions, 2u);
}

TEST_F(MatchRelayTest, JoinTokenAdmitsOneEndpointOnce) {
    Start();
    const Match m = CreateMatch();
    Party p;
    Admit(p, m);
    const RelayToken used = JoinToken(m);
    TestUdpSocket first, thief;
    RelayClient firstClient(first.Hooks(), relayAddress, m.id, used);
    firstClient.Update(clock.Now());
    Pump({&p.hostSocket, &first});
    ASSERT_EQ(firstClient.GetState(), RelayClient::State::Admitted);

    // The second socket has the same IP address and differs only in its port, so a token is bound
    // to the full endpoint that first used it.
    RelayClient second(thief.Hooks(), relayAddress, m.id, used);
    second.Update(clock.Now());
    Pump({&p.hostSocket, &thief});
    EXPECT_EQ(second.GetState(), RelayClient::State::Refused);
    EXPECT_EQ(second.Refusal(), RelayRefusal::TokenUsed);

    // The same endpoint asking again (its answer lost) is answered, without a new session.
    RelayClient again(first.Hooks(), relayAddress, m.id, used);
    again.Update(clock.Now());
    Pump({&p.hostSocket, &first});
    EXPECT_EQ(again.GetState(), RelayClient::State::Admitted);
    // One session is the party's own client and the other is firstClient; the repeated request
    // adds none.
    EXPECT_EQ(relay->Stats().sessionsOpened, 2u);
}

TEST_F(MatchRelayTest, RefusesWrongOrLateCredentials) {
    settings.joinTokenLifetime = 30s;
    Start();
    const Match m = CreateMatch();
    const Match other = CreateMatch();
    TestUdpSocket socket;

    // The token is genuine but belongs to the other match, so being issued is not enough: it must
    // fit the match named.
    RelayHost impostor(socket.Hooks(), relayAddress, m.id, other.hostToken);
    impostor.Update(clock.Now());
    Pump({&socket});
    EXPECT_EQ(impostor.GetState(), RelayHost::State::Refused);
    EXPECT_EQ(impostor.Refusal(), RelayRefusal::BadToken);

    struct Case {
        const char* what;
        std::uint64_t match;
        RelayToken token;
        RelayRefusal refusal;
    };
    RelayToken guessed{};
    guessed.fill(0x5A);
    const RelayToken late = JoinToken(m);
    // The steps add up to 31 s, one more than the token's lifetime, with heartbeats after each so
    // that the token runs out and not the match.
    for (auto step : {14s, 14s, 3s}) {  // 31 s, the matches kept alive
        clock.Advance(step);
        KeepAlive(m);
        KeepAlive(other);
    }
    // The join token in the second row is drawn after the clock has moved, so it is fresh and can
    // be refused only for naming the wrong match. The guessed token appears twice and gives a
    // different refusal for a known and an unknown match.
    const Case cases[] = {
        {"guessed token", m.id, guessed, RelayRefusal::BadToken},
        {"another match's token", other.id, JoinToken(m), RelayRefusal::BadToken},
        {"unknown match", 0x77, guessed, RelayRefusal::UnknownMatch},
        {"host token as join token", m.id, m.hostToken, RelayRefusal::BadToken},
        {"token past its lifetime", m.id, late, RelayRefusal::TokenExpired},
    };
    // Each case has its own socket, and no host is registered, so the refusals come from the relay
    // alone.
    for (const Case& c : cases) {
        TestUdpSocket s;
        RelayClient client(s.Hooks(), relayAddress, c.match, c.token);
        client.Update(clock.Now());
        Pump({&s});
        EXPECT_EQ(client.GetState(), RelayClient::State::Refused) << c.what;
        EXPECT_EQ(client.Refusal(), c.refusal) << c.what;
    }
    EXPECT_EQ(relay->Stats().sessions, 0u);
}

TEST_F(MatchRelayTest, EndedMatchClosesSessionsAndRefusesItsTokens) {
    Start();
    const Match m = CreateMatch();
    Party p;
    Admit(p, m);
    const RelayToken unused = JoinToken(m);
    ASSERT_TRUE(registry->Destroy(m.id, m.hostToken).Ok());
    Pump({&p.hostSocket, &p.clientSocket});
    EXPECT_EQ(relay->Stats().sessions, 0u);

    p.clientSocket.Send(relayAddress, "anyone there?");
    Pump({&p.hostSocket});
    EXPECT_TRUE(p.hostSocket.Kept().empty());
    EXPECT_GE(relay->Stats().dropped, 1u);

    // The host's next keep-alive is refused, and so is a token issued before the end.
    p.host->Update(clock.Now() + 6s);
    Pump({&p.hostSocket});
    EXPECT_EQ(p.host->GetState(), RelayHost::State::Refused);
    EXPECT_EQ(p.host->Refusal(), RelayRefusal::UnknownMatch);
    TestUdpSocket late;
    RelayClient client(late.Hooks(), relayAddress, m.id, unused);
    client.Update(clock.Now());
    Pump({&late});
    // A missing match is reported as such, even though the token presented was never used.
    EXPECT_EQ(client.Refusal(), RelayRefusal::UnknownMatch);
}

TEST_F(MatchRelayTest, HeartbeatLossEndsTheRelayToo) {
    settings.heartbeatTimeout = 15s;
    Start();
    const Match m = CreateMatch();
    Party p;
    Admit(p, m);
    // A single jump past the 15 s timeout, deliberately without KeepAlive.
    clock.Advance(16s);
    Pump({&p.hostSocket, &p.clientSocket});
    EXPECT_EQ(relay->Stats().sessions, 0u);
    EXPECT_EQ(registry->MatchCount(), 0u);
}

TEST_F(MatchRelayTest, StrangersAreNeverForwarded) {
    Start();
    const Match m = CreateMatch();
    Party p;
    Admit(p, m);
    p.clientSocket.Send(relayAddress, "hi");
    Pump({&p.hostSocket});
    ASSERT_EQ(p.hostSocket.Kept().size(), 1u);
    // The session's port is known only from a forwarded datagram, so one is sent first and its
    // sender copied before the list is cleared.
    const NetAddress sessionPort = p.hostSocket.Kept()[0].from;
    p.hostSocket.Kept().clear();

    TestUdpSocket stranger;
    LogCapture capture;
    stranger.Send(relayAddress, "to the main port");
    stranger.Send(sessionPort, "to the session port");
    // A forged Open cannot take over the session: it needs the secret sent to the host.
    RelayMessage forged;
    forged.type = RelayMessageType::Open;
    forged.matchId = m.id;
    forged.session = 1;
    // The match id is right, but the secret is left unset.
    stranger.Send(sessionPort, forged.Encode().View());
    Pump({&p.hostSocket, &p.clientSocket, &stranger});
    EXPECT_TRUE(p.hostSocket.Kept().empty());
    EXPECT_TRUE(p.clientSocket.Kept().empty());
    EXPECT_TRUE(stranger.Kept().empty());

    // The host's text still reaches the original client, which shows that the forged message did
    // not redirect the session.
    p.hostSocket.Send(sessionPort, "still mine");
    Pump({&p.clientSocket});
    EXPECT_EQ(Texts(p.clientSocket), std::vector<std::string>{"still mine"});
    const MatchRelayStats stats = relay->Stats();
    EXPECT_EQ(stats.dropped, 2u);
    EXPECT_EQ(stats.malformed, 1u);
    log.Flush();
    // Three datagrams give three warnings: two counted as dropped and one as malformed. The log is
    // flushed first so that they have reached the capture, and the stranger's port in the text
    // keeps other senders out of the count.
    EXPECT_EQ(capture.Count(LogKind::Warning, "relay: dropped datagram from 127.0.0.1:" + std::to_string(stranger.Address().port)), 3);
}

TEST_F(MatchRelayTest, IdleSessionClosesAndGivesItsSeatBack) {
    settings.relayIdleTimeout = 20s;
    Start();
    const Match m = CreateMatch();
    Party p;
    Admit(p, m);
    EXPECT_EQ(Current(m), 2);
    // Traffic at 12 s restarts the 20 s idle limit. At 24 s the session has been idle for 12 s and
    // stays; at 33 s it has been idle for 21 s and closes. The registry heartbeats in between keep
    // the match alive but do not renew the session.
    clock.Advance(12s);
    KeepAlive(m);
    p.clientSocket.Send(relayAddress, "still here");  // traffic renews the session
    Pump({&p.hostSocket});
    clock.Advance(12s);
    KeepAlive(m);
    Pump({&p.hostSocket});
    EXPECT_EQ(relay->Stats().sessions, 1u);
    clock.Advance(9s);
    KeepAlive(m);
    Pump({&p.hostSocket});
    EXPECT_EQ(relay->Stats().sessions, 0u);
    EXPECT_EQ(Current(m), 1);
}

TEST_F(MatchRelayTest, ClientWaitsForALateHostButNotForever) {
    settings.relayAdmissionTimeout = 10s;
    Start();
    const Match m = CreateMatch();
    // The client comes first; the host registers afterwards and is told at once.
    TestUdpSocket hostSocket, clientSocket;
    RelayClient client(clientSocket.Hooks(), relayAddress, m.id, JoinToken(m));
    client.Update(clock.Now());
    Pump({&clientSocket});
    EXPECT_EQ(client.GetState(), RelayClient::State::Joining);
    RelayHost host(hostSocket.Hooks(), relayAddress, m.id, m.hostToken);
    // The client is not updated again: the relay remembers the waiting join and passes it on when
    // the host registers.
    host.Update(clock.Now());
    Pump({&hostSocket, &clientSocket});
    EXPECT_EQ(client.GetState(), RelayClient::State::Admitted);

    // A host that never answers its notices: they are repeated, then the client is refused.
    TestUdpSocket silentHost, waiting;
    const Match quiet = CreateMatch();
    RelayHost registered(silentHost.Hooks(), relayAddress, quiet.id, quiet.hostToken);
    registered.Update(clock.Now());
    Pump({&silentHost});
    silentHost.Hooks().setHandler(nullptr);  // from now on it only collects
    RelayClient hopeful(waiting.Hooks(), relayAddress, quiet.id, JoinToken(quiet));
    hopeful.Update(clock.Now());
    Pump({&waiting});
    // One notice went out with the join and one follows each 300 ms step, which makes the four
    // counted below. Repeats depend on the clock, so the several polls inside one Pump add none.
    for (int i = 0; i < 3; ++i) {
        clock.Advance(300ms);
        Pump({&waiting});
    }
    auto notices = 0;
    while (auto d = silentHost.Receive()) notices += RelayMessage::IsRelayDatagram(d->bytes) ? 1 : 0;
    EXPECT_EQ(notices, 4);
    // A client still waiting for its host already holds its seat, which is given back once it is
    // refused.
    EXPECT_EQ(Current(quiet), 2);
    // With the 900 ms above this makes 10.9 s since the join, past the 10 s admission timeout.
    clock.Advance(10s);
    KeepAlive(quiet);
    KeepAlive(m);
    Pump({&waiting});
    EXPECT_EQ(hopeful.GetState(), RelayClient::State::Refused);
    EXPECT_EQ(hopeful.Refusal(), RelayRefusal::HostUnreachable);
    EXPECT_EQ(Current(quiet), 1);
}

TEST_F(MatchRelayTest, SessionsPerAddressAreCapped) {
    settings.relayMaxSessionsPerAddress = 2;
    Start();
    const Match m = CreateMatch();
    Party p;
    Admit(p, m);
    TestUdpSocket second, third;
    const RelayToken secondToken = JoinToken(m);
    RelayClient b(second.Hooks(), relayAddress, m.id, secondToken);
    b.Update(clock.Now());
    Pump({&p.hostSocket, &second});
    ASSERT_EQ(b.GetState(), RelayClient::State::Admitted);
    const RelayToken token = JoinToken(m);
    {
        RelayClient c(third.Hooks(), relayAddress, m.id, token);
        c.Update(clock.Now());
        Pump({&p.hostSocket, &third});
        EXPECT_EQ(c.Refusal(), RelayRefusal::Full);
    }
    // Refused for want of room, the token stays unused: once a player leaves, it works.
    ASSERT_TRUE(registry->Leave(m.id, secondToken).Ok());
    // Leave accepts a token that has already been redeemed. The new join is sent before the relay
    // is polled again, so b's session must be closed before that join is judged, or it would be
    // refused as Full.
    RelayClient c(third.Hooks(), relayAddress, m.id, token);
    c.Update(clock.Now());
    Pump({&p.hostSocket, &third});
    EXPECT_EQ(c.GetState(), RelayClient::State::Admitted);
    EXPECT_EQ(relay->Stats().sessions, 2u);
}

TEST_F(MatchRelayTest, SessionsPerMatchAreCapped) {
    settings.relayMaxSessionsPerMatch = 1;
    Start();
    // Eight seats leave plenty free, so the refusal below can come only from the session cap.
    const Match m = CreateMatch(8);
    Party p;
    Admit(p, m);
    // Admitted at the relay, the join token no longer counts as unused.
    EXPECT_EQ(registry->UnusedJoinTokens("127.0.0.1"), 0u);
    TestUdpSocket second;
    const RelayToken token = JoinToken(m);
    EXPECT_EQ(registry->UnusedJoinTokens("127.0.0.1"), 1u);
    RelayClient b(second.Hooks(), relayAddress, m.id, token);
    b.Update(clock.Now());
    Pump({&p.hostSocket, &second});
    EXPECT_EQ(b.GetState(), RelayClient::State::Refused);
    EXPECT_EQ(b.Refusal(), RelayRefusal::Full);
    // Another match has its own sessions.
    const Match other = CreateMatch(8);
    Party q;
    // The same address gets in here, so the cap belongs to the match and not to the address.
    Admit(q, other);
    EXPECT_EQ(relay->Stats().sessions, 2u);
}

TEST_F(MatchRelayTest, LeavingClosesTheRelayedSession) {
    Start();
    const Match m = CreateMatch();
    TestUdpSocket hostSocket, clientSocket;
    RelayHost host(hostSocket.Hooks(), relayAddress, m.id, m.hostToken);
    host.Update(clock.Now());
    // The handshake is written out instead of using Admit, which keeps its token to itself,
    // because Leave needs the token.
    const RelayToken token = JoinToken(m);
    RelayClient client(clientSocket.Hooks(), relayAddress, m.id, token);
    client.Update(clock.Now());
    Pump({&hostSocket, &clientSocket});
    ASSERT_EQ(client.GetState(), RelayClient::State::Admitted);
    ASSERT_TRUE(registry->Leave(m.id, token).Ok());
    Pump({&hostSocket, &clientSocket});
    EXPECT_EQ(relay->Stats().sessions, 0u);
    EXPECT_EQ(Current(m), 1);
}

TEST_F(MatchRelayTest, MalformedControlDatagramsGetNoAnswer) {
    Start();
    const Match m = CreateMatch();
    TestUdpSocket s;
    RelayMessage wrongPlace;
    wrongPlace.type = RelayMessageType::Admitted;  // only the relay sends this
    wrongPlace.matchId = m.id;
    RelayMessage join;
    join.type = RelayMessageType::Join;
    join.matchId = m.id;
    auto truncated = join.Encode();
    // Cuts the last three bytes off an otherwise proper Join.
    truncated.size -= 3;
    const auto misplaced = wrongPlace.Encode();  // one buffer: both ends of the range come from it
    const std::vector<std::vector<std::uint8_t>> junk = {
        {'K', 'R', 'L', 'Y'},
        {'K', 'R', 'L', 'Y', 9, 3},
        {'K', 'R', 'L', 'Y', 1, 200, 0, 0},
        {truncated.data.begin(), truncated.data.begin() + static_cast<std::ptrdiff_t>(truncated.size)},
        {misplaced.data.begin(), misplaced.data.begin() + 14},
    };
    LogCapture capture;
    for (const auto& bytes : junk) s.Send(relayAddress, bytes);
    Pump({&s});
    EXPECT_FALSE(s.Receive().has_value());
    // Each of the five is counted and logged once, and none of them opens a session.
    EXPECT_EQ(relay->Stats().malformed, junk.size());
    EXPECT_EQ(relay->Stats().sessions, 0u);
    log.Flush();
    EXPECT_EQ(capture.Count(LogKind::Warning, "relay: dropped datagram"), 5);
}

}  // namespace
