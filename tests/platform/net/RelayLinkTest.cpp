// The host's and the client's side of the relay, on fake hooks and a manual time.
#include <gtest/gtest.h>

#include "platform/net/RelayClient.h"
#include "platform/net/RelayHost.h"
#include "support/LogCapture.h"

using namespace std::chrono_literals;

namespace {

// Stands in for the socket beneath a RelayClient or RelayHost: outgoing datagrams land in `sent`,
// and `Deliver` plays the relay's answers. The hooks capture `this`, so it must outlive the client
// or host using it, which also detaches its handler through it.
struct FakeHooks {
    struct Sent {
        NetAddress to;
        RelayMessage message;
    };
    std::vector<Sent> sent;
    RelayDatagramHandler handler;

    RelayHooks Hooks() {
        RelayHooks h;
        // Decoding at once means a malformed datagram fails the test where it is sent, and the
        // span need not outlive the call.
        h.send = [this](const NetAddress& to, std::span<const std::uint8_t> bytes) {
            RelayMessage m;
            std::string error;
            EXPECT_TRUE(RelayMessage::Decode(bytes, m, error)) << error;
            sent.push_back({to, m});
        };
        h.setHandler = [this](RelayDatagramHandler fn) { handler = std::move(fn); };
        return h;
    }
    // Goes through the encoded bytes, so the receiver's own decoding is tested too. Returns
    // whether the receiver took the datagram; a handler must be attached.
    bool Deliver(const NetAddress& from, const RelayMessage& m) {
        const auto bytes = m.Encode();
        return handler(from, bytes.View());
    }
};

const NetAddress kRelay{0x7F000001, 7778};
constexpr std::uint64_t kMatch = 0x1234;

// Fills every byte with `v`, so tokens made from different values differ and a check can tell
// which one was sent.
RelayToken Token(std::uint8_t v) {
    RelayToken t{};
    t.fill(v);
    return t;
}

RelayMessage Message(RelayMessageType type, std::uint64_t match = kMatch) {
    RelayMessage m;
    m.type = type;
    m.matchId = match;
    return m;
}

TEST(RelayClient, RetriesTheJoinUntilAdmitted) {
    FakeHooks hooks;
    // Time only moves through the values passed to `Update`, so no test sleeps and the limits can
    // be checked to the millisecond.
    const auto t0 = std::chrono::steady_clock::time_point(1h);
    {
        // Lives in an inner block so that its destruction can be observed through `hooks.handler`
        // afterwards.
        RelayClient client(hooks.Hooks(), kRelay, kMatch, Token(7));
        ASSERT_TRUE(hooks.handler);
        client.Update(t0);
        client.Update(t0 + 249ms);
        ASSERT_EQ(hooks.sent.size(), 1u);
        EXPECT_EQ(hooks.sent[0].to, kRelay);
        EXPECT_EQ(hooks.sent[0].message.type, RelayMessageType::Join);
        EXPECT_EQ(hooks.sent[0].message.token, Token(7));
        // The retry falls due at exactly 250 ms; the call at 249 ms sent nothing.
        client.Update(t0 + 250ms);
        EXPECT_EQ(hooks.sent.size(), 2u);

        // Only the relay is listened to, and only about this match.
        LogCapture log;
        // Same address, other port: the sender must match in both. The next datagram has the right
        // sender but the wrong match, and each drop logs one warning.
        NetAddress stranger = kRelay;
        stranger.port = 9999;
        EXPECT_FALSE(hooks.Deliver(stranger, Message(RelayMessageType::Admitted)));
        EXPECT_FALSE(hooks.Deliver(kRelay, Message(RelayMessageType::Admitted, kMatch + 1)));
        EXPECT_EQ(client.GetState(), RelayClient::State::Joining);
        EXPECT_EQ(log.Count(LogKind::Warning, "dropped datagram"), 2);

        EXPECT_TRUE(hooks.Deliver(kRelay, Message(RelayMessageType::Admitted)));
        EXPECT_EQ(client.GetState(), RelayClient::State::Admitted);
        client.Update(t0 + 10s);
        EXPECT_EQ(hooks.sent.size(), 2u);  // done: no more joins
    }
    EXPECT_FALSE(hooks.handler);  // detached with the client
}

TEST(RelayClient, RefusalAndTimeoutEndTheAttempt) {
    FakeHooks hooks;
    const auto t0 = std::chrono::steady_clock::time_point(1h);
    RelayClient refused(hooks.Hooks(), kRelay, kMatch, Token(1));
    refused.Update(t0);
    RelayMessage no = Message(RelayMessageType::Refused);
    no.refusal = RelayRefusal::TokenExpired;
    LogCapture log;
    hooks.Deliver(kRelay, no);
    EXPECT_EQ(refused.GetState(), RelayClient::State::Refused);
    EXPECT_EQ(refused.Refusal(), RelayRefusal::TokenExpired);
    EXPECT_TRUE(log.Contains("token expired"));

    // A second set of hooks, because `refused` is still alive and attached to the first.
    FakeHooks quiet;
    // Retry every 250 ms, give up after 2 s. The limit counts from the first `Update` and includes
    // its end: 1999 ms is still joining, 2000 ms has timed out.
    RelayClient lonely(quiet.Hooks(), kRelay, kMatch, Token(2), {250ms, 2s});
    lonely.Update(t0);
    lonely.Update(t0 + 1999ms);
    EXPECT_FALSE(lonely.Done());
    lonely.Update(t0 + 2s);
    EXPECT_EQ(lonely.GetState(), RelayClient::State::TimedOut);
}

TEST(RelayHost, RegistersKeepsAliveAndOpensEachClient) {
    FakeHooks hooks;
    const auto t0 = std::chrono::steady_clock::time_point(1h);
    RelayHost host(hooks.Hooks(), kRelay, kMatch, Token(5));
    host.Update(t0);
    ASSERT_EQ(hooks.sent.size(), 1u);
    EXPECT_EQ(hooks.sent[0].message.type, RelayMessageType::Register);
    EXPECT_EQ(hooks.sent[0].message.token, Token(5));
    host.Update(t0 + 500ms);  // no answer yet: retried quickly
    EXPECT_EQ(hooks.sent.size(), 2u);

    hooks.Deliver(kRelay, Message(RelayMessageType::Registered));
    EXPECT_EQ(host.GetState(), RelayHost::State::Registered);
    // The keep-alive counts from the last Register sent, at 500 ms, so it is due at 500 + 5000 =
    // 5500 ms and nothing goes out at 5499 ms.
    host.Update(t0 + 5499ms);
    EXPECT_EQ(hooks.sent.size(), 2u);
    host.Update(t0 + 5500ms);  // keep-alive, 5 s after the last registration
    ASSERT_EQ(hooks.sent.size(), 3u);
    EXPECT_EQ(hooks.sent[2].message.type, RelayMessageType::Register);

    // "Client on relay port P": the Open goes to P on the relay's address, with the secret.
    RelayMessage notice = Message(RelayMessageType::ClientNotice);
    // Session and token must come back unchanged in the Open, while the port only decides where it
    // is sent.
    notice.session = 42;
    notice.port = 40001;
    notice.token = Token(0xCC);
    EXPECT_TRUE(hooks.Deliver(kRelay, notice));
    ASSERT_EQ(hooks.sent.size(), 4u);
    // The relay's address with the notice's port 40001, not the 7778 used for registering.
    EXPECT_EQ(hooks.sent[3].to, (NetAddress{kRelay.ipv4, 40001}));
    EXPECT_EQ(hooks.sent[3].message.type, RelayMessageType::Open);
    EXPECT_EQ(hooks.sent[3].message.session, 42u);
    EXPECT_EQ(hooks.sent[3].message.token, Token(0xCC));
    EXPECT_EQ(host.OpensSent(), 1);

    // A notice from anyone but the relay opens nothing.
    LogCapture log;
    // Right port, other address: the counterpart of the client test, where only the port differed.
    EXPECT_FALSE(hooks.Deliver({0x7F000002, 7778}, notice));
    EXPECT_EQ(hooks.sent.size(), 4u);
}

TEST(RelayHost, RefusalStopsRegistering) {
    FakeHooks hooks;
    const auto t0 = std::chrono::steady_clock::time_point(1h);
    RelayHost host(hooks.Hooks(), kRelay, kMatch, Token(5));
    host.Update(t0);
    RelayMessage no = Message(RelayMessageType::Refused);
    no.refusal = RelayRefusal::UnknownMatch;
    LogCapture log;
    hooks.Deliver(kRelay, no);
    EXPECT_EQ(host.GetState(), RelayHost::State::Refused);
    EXPECT_EQ(host.Refusal(), RelayRefusal::UnknownMatch);
    // A minute is far beyond both the 500 ms retry and the 5 s keep-alive, so the single Register
    // shows that both have stopped.
    host.Update(t0 + 1min);
    EXPECT_EQ(hooks.sent.size(), 1u);
    EXPECT_EQ(log.Count(LogKind::Error, "refused match"), 1);
}

}  // namespace
