// A relayed round trip between ENet hosts through the running service: the host and the
// clients reach the relay from their ENet sockets (raw datagrams sent with enet_socket_send
// and taken out of ENet's receive path by its intercept hook, as the transport does), and
// the clients' ENet then connects to the relay as if it were the game host.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "matchmaker/MatchRelay.h"
#include "matchmaker/MatchmakerService.h"
#include "matchmaker/MatchmakerTestSupport.h"
#include "platform/net/EnetLibrary.h"
#include "platform/net/MatchmakerClient.h"
#include "platform/net/RelayClient.h"
#include "platform/net/RelayHost.h"

namespace {

// The relay hooks on a bare ENet host.
class EnetEndpoint {
public:
    explicit EnetEndpoint(const ENetAddress* bind, std::size_t peers) {
        host_ = enet_host_create(bind, peers, 2, 0, 0);
        if (!host_) return;
        host_->intercept = &EnetEndpoint::Intercept;
        Table()[host_] = this;
    }
    ~EnetEndpoint() {
        if (!host_) return;
        Table().erase(host_);
        enet_host_destroy(host_);
    }
    ENetHost* Host() const { return host_; }
    std::uint16_t Port() const {
        ENetAddress a{};
        enet_socket_get_address(host_->socket, &a);
        return a.port;
    }
    RelayHooks Hooks() {
        RelayHooks hooks;
        hooks.send = [this](const NetAddress& to, std::span<const std::uint8_t> bytes) {
            ENetAddress a{ENET_HOST_TO_NET_32(to.ipv4), to.port};
            ENetBuffer b;
            b.data = const_cast<std::uint8_t*>(bytes.data());
            b.dataLength = bytes.size();
            enet_socket_send(host_->socket, &a, &b, 1);
        };
        hooks.setHandler = [this](RelayDatagramHandler h) { handler_ = std::move(h); };
        return hooks;
    }
    // Services the host once without waiting; collects its events.
    void Service() {
        ENetEvent e;
        while (enet_host_service(host_, &e, 0) > 0) events.push_back(e);
    }
    std::vector<ENetEvent> events;

private:
    static std::map<ENetHost*, EnetEndpoint*>& Table() {
        static std::map<ENetHost*, EnetEndpoint*> table;
        return table;
    }
    static int ENET_CALLBACK Intercept(ENetHost* host, ENetEvent*) {
        const std::span<const std::uint8_t> bytes(host->receivedData, host->receivedDataLength);
        if (!RelayMessage::IsRelayDatagram(bytes)) return 0;  // ENet's own
        EnetEndpoint* self = Table()[host];
        if (self && self->handler_)
            self->handler_({ENET_NET_TO_HOST_32(host->receivedAddress.host), host->receivedAddress.port}, bytes);
        return 1;
    }
    ENetHost* host_ = nullptr;
    RelayDatagramHandler handler_;
};

// Runs `step` until `done` or five seconds of real time (network round trips, not a rule).
template <class Step, class Done>
bool RunUntil(Step step, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

MatchmakerEvent Await(MatchmakerClient& client) {
    std::vector<MatchmakerEvent> got;
    client.SetEventHandler([&](const MatchmakerEvent& e) { got.push_back(e); });
    RunUntil([&] { client.Poll(); }, [&] { return !got.empty(); });
    return got.empty() ? MatchmakerEvent{} : got.front();
}

std::string Text(const ENetPacket* p) { return {reinterpret_cast<const char*>(p->data), p->dataLength}; }

void SendText(ENetPeer* peer, const std::string& text) {
    enet_peer_send(peer, 0, enet_packet_create(text.data(), text.size(), ENET_PACKET_FLAG_RELIABLE));
}

TEST(RelayEnet, HostAndClientsTalkThroughTheRelay) {
    EnetLibrary::Initialize();
    ManualClock unused;
    MatchmakerSettings settings = TestSettings(unused);
    settings.clock = {};  // the relay runs on its own thread here: real time
    // Both players come from 127.0.0.1 and join before either goes to the relay.
    settings.maxUnusedJoinTokensPerAddressPerMatch = 2;
    MatchmakerService service(settings);
    ASSERT_TRUE(service.Start());

    // The host creates a private match; two players join it with the password.
    MatchmakerClient matchmaker(service.BaseUrl());
    matchmaker.CreateMatch("Relayed", 4, true, "pw");
    const MatchmakerEvent created = Await(matchmaker);
    ASSERT_TRUE(created.success) << created.error;
    std::uint64_t matchId = 0;
    RelayToken hostToken{};
    ASSERT_TRUE(RelayMessage::ParseMatchId(created.matchId, matchId));
    ASSERT_TRUE(RelayMessage::ParseToken(created.hostToken, hostToken));
    std::vector<RelayToken> joinTokens;
    NetAddress relay;
    for (int i = 0; i < 2; ++i) {
        matchmaker.JoinMatch(created.matchId, "pw");
        const MatchmakerEvent joined = Await(matchmaker);
        ASSERT_TRUE(joined.success) << joined.error;
        relay = joined.relayAddress;
        joinTokens.emplace_back();
        ASSERT_TRUE(RelayMessage::ParseToken(joined.token, joinTokens.back()));
    }
    ASSERT_EQ(relay.port, service.RelayPort());

    ENetAddress bind{ENET_HOST_TO_NET_32(0x7F000001), 0};
    EnetEndpoint server(&bind, 8);
    ASSERT_NE(server.Host(), nullptr);
    RelayHost relayHost(server.Hooks(), relay, matchId, hostToken);
    ASSERT_TRUE(RunUntil(
        [&] {
            relayHost.Update(std::chrono::steady_clock::now());
            server.Service();
        },
        [&] { return relayHost.GetState() == RelayHost::State::Registered; }));

    EnetEndpoint clientA(nullptr, 1), clientB(nullptr, 1);
    EnetEndpoint* clients[] = {&clientA, &clientB};
    RelayClient admitA(clientA.Hooks(), relay, matchId, joinTokens[0]);
    RelayClient admitB(clientB.Hooks(), relay, matchId, joinTokens[1]);
    auto serviceAll = [&] {
        const auto now = std::chrono::steady_clock::now();
        relayHost.Update(now);
        admitA.Update(now);
        admitB.Update(now);
        server.Service();
        for (auto* c : clients) c->Service();
    };
    ASSERT_TRUE(RunUntil(serviceAll, [&] { return admitA.Done() && admitB.Done(); }));
    ASSERT_EQ(admitA.GetState(), RelayClient::State::Admitted);
    ASSERT_EQ(admitB.GetState(), RelayClient::State::Admitted);

    // Plain ENet from here on: the clients connect to the relay's address.
    const ENetAddress relayEnet{ENET_HOST_TO_NET_32(relay.ipv4), relay.port};
    ENetPeer* toServer[2];
    for (int i = 0; i < 2; ++i) toServer[i] = enet_host_connect(clients[i]->Host(), &relayEnet, 2, 0);
    auto countType = [](const std::vector<ENetEvent>& events, ENetEventType type) {
        return std::count_if(events.begin(), events.end(), [&](const ENetEvent& e) { return e.type == type; });
    };
    ASSERT_TRUE(RunUntil(serviceAll, [&] {
        return countType(server.events, ENET_EVENT_TYPE_CONNECT) == 2 &&
               countType(clientA.events, ENET_EVENT_TYPE_CONNECT) == 1 &&
               countType(clientB.events, ENET_EVENT_TYPE_CONNECT) == 1;
    }));
    // The host sees two peers, each on its own relay port of the relay's address.
    std::vector<ENetPeer*> peers;
    for (const auto& e : server.events)
        if (e.type == ENET_EVENT_TYPE_CONNECT) peers.push_back(e.peer);
    server.events.clear();
    EXPECT_EQ(ENET_NET_TO_HOST_32(peers[0]->address.host), relay.ipv4);
    EXPECT_NE(peers[0]->address.port, peers[1]->address.port);
    EXPECT_NE(peers[0]->address.port, relay.port);

    // A round trip from each client: the host echoes on the peer it got the message from.
    SendText(toServer[0], "ping A");
    SendText(toServer[1], "ping B");
    std::vector<std::string> answers[2];
    ASSERT_TRUE(RunUntil(
        [&] {
            serviceAll();
            for (auto& e : server.events) {
                if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
                SendText(e.peer, "pong " + Text(e.packet).substr(5));
                enet_packet_destroy(e.packet);
            }
            server.events.clear();
            for (int i = 0; i < 2; ++i) {
                for (auto& e : clients[i]->events) {
                    if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
                    answers[i].push_back(Text(e.packet));
                    enet_packet_destroy(e.packet);
                }
                clients[i]->events.clear();
            }
        },
        [&] { return !answers[0].empty() && !answers[1].empty(); }));
    EXPECT_EQ(answers[0], std::vector<std::string>{"pong A"});
    EXPECT_EQ(answers[1], std::vector<std::string>{"pong B"});

    // An ENet client that skipped the admission never reaches the host.
    const auto droppedBefore = service.RelayStats().dropped;
    EnetEndpoint gatecrasher(nullptr, 1);
    enet_host_connect(gatecrasher.Host(), &relayEnet, 2, 0);
    gatecrasher.Service();  // its connect goes out now, before the next ping
    SendText(toServer[0], "ping again");
    ASSERT_TRUE(RunUntil(
        [&] {
            serviceAll();
            for (auto& e : server.events) {
                if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                    SendText(e.peer, "pong");
                    enet_packet_destroy(e.packet);
                }
            }
            for (auto& e : server.events) EXPECT_NE(e.type, ENET_EVENT_TYPE_CONNECT);
            server.events.clear();
            for (auto& e : clientA.events)
                if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                    answers[0].push_back(Text(e.packet));
                    enet_packet_destroy(e.packet);
                }
            clientA.events.clear();
        },
        [&] { return answers[0].size() == 2; }));
    EXPECT_GT(service.RelayStats().dropped, droppedBefore);
    EXPECT_GT(service.RelayStats().toHost, 0u);
    EXPECT_GT(service.RelayStats().toClient, 0u);
    service.Stop();
    service.Poll();
}

}  // namespace
