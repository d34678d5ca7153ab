// Datagrams per second through the matchmaker's relay on loopback, against the same traffic
// sent directly between the two sockets (what the relay adds: one more hop, two syscalls).
//   PingPong: one datagram there and its echo back, one at a time (latency bound).
//   Burst:    a burst of datagrams from each client, each echoed by the host (throughput).
// Items are datagrams that crossed the relay (or went directly), counting both directions.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

#include "matchmaker/MatchRegistry.h"
#include "matchmaker/MatchmakerService.h"
#include "platform/log/Log.h"
#include "platform/net/RelayClient.h"
#include "platform/net/RelayHost.h"

namespace {

// Well below the 2048-byte receive buffers, so recvfrom does not cut a datagram short.
constexpr std::size_t kPayload = 100;  // a typical game datagram

// A UDP socket on loopback that owns its descriptor. Objects must stay where they are, because the
// hooks capture this and the destructor closes fd_; that is why RelayedParty holds its peers
// through unique_ptr, whose targets do not move when the vector grows.
class Socket {
public:
    Socket() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // 4 MiB requested, because in a burst the datagrams queue up before anyone reads: with 4
        // clients, 4 * 32 = 128 wait at the host. The kernel may grant less.
        const int buffer = 4 << 20;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        // sin_port is still 0 here, so the kernel picks a free port, and getsockname below is
        // needed to learn which one.
        if (bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) throw std::runtime_error("bind");
        socklen_t len = sizeof sa;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
    }
    ~Socket() { close(fd_); }
    NetAddress Address() const { return {0x7F000001, port_}; }
    void Send(const NetAddress& to, const void* data, std::size_t size) const {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(to.ipv4);
        sa.sin_port = htons(to.port);
        // The result is not checked; a datagram that never left shows up as a time-out in the
        // receiver's Receive.
        sendto(fd_, data, size, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    // Waits up to a second; false on time-out.
    bool Receive(std::array<std::uint8_t, 2048>& buffer, std::size_t& size, NetAddress& from) const {
        pollfd p{fd_, POLLIN, 0};
        // poll gives 0 on time-out and -1 on error, and both end as false.
        if (poll(&p, 1, 1000) <= 0) return false;
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        const ssize_t n = recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sa), &len);
        if (n < 0) return false;
        size = static_cast<std::size_t>(n);
        from = {ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
        return true;
    }
    // Both lambdas hold this, so the Socket must outlive whatever uses the hooks. A handler set
    // through them runs only inside DispatchFor; Receive bypasses it.
    RelayHooks Hooks() {
        RelayHooks h;
        h.send = [this](const NetAddress& to, std::span<const std::uint8_t> b) { Send(to, b.data(), b.size()); };
        h.setHandler = [this](RelayDatagramHandler fn) { handler = std::move(fn); };
        return h;
    }
    // Hands waiting relay datagrams to the handler (handshake only).
    void DispatchFor(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::array<std::uint8_t, 2048> buffer;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            // Returns at the first 5 ms of silence, so ms is an upper limit: DispatchFor(50) on a
            // quiet socket ends after about 5 ms.
            if (poll(&p, 1, 5) <= 0) return;
            std::size_t n = 0;
            NetAddress from;
            // A datagram that arrives while no handler is set is read and dropped. The span points
            // into the local buffer and is valid only during the call.
            if (Receive(buffer, n, from) && handler) handler(from, std::span(buffer.data(), n));
        }
    }
    RelayDatagramHandler handler;

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// A running service with one match, its host and `clients` admitted clients, each knowing
// where to send: the host sees each client at its relay port.
struct RelayedParty {
    // Runs the whole handshake on the calling thread: start the service, create the match,
    // register the host, then admit the clients one after another. Any failure that is checked
    // throws, so a finished party has all its clients admitted.
    explicit RelayedParty(int clients) {
        Log::SetLevel(LogLevel::Error);
        MatchmakerSettings settings;
        settings.bindAddress = "127.0.0.1";
        settings.httpPort = 0;
        settings.relayPort = 0;
        service = std::make_unique<MatchmakerService>(settings);
        if (!service->Start()) throw std::runtime_error("service");
        // Asked for after Start, since the settings passed port 0 and not a fixed number.
        relay = {0x7F000001, static_cast<std::uint16_t>(service->RelayPort())};
        std::uint64_t id = 0;
        RelayToken hostToken{};
        // One place more than the clients that join, so 4 clients make it 5. The id and token are
        // used by the host and the joins below, so this comes first.
        service->Registry().Create("bench", clients + 1, true, "", "127.0.0.1", id, hostToken);
        // Lives until the constructor ends, because host.DispatchFor keeps serving the host's side
        // while clients are admitted.
        RelayHost relayHost(host.Hooks(), relay, id, hostToken);
        relayHost.Update(std::chrono::steady_clock::now());
        host.DispatchFor(50);
        for (int i = 0; i < clients; ++i) {
            peers.push_back(std::make_unique<Socket>());
            RelayToken token{};
            service->Registry().Join(id, "", "127.0.0.1", token);
            RelayClient admit(peers.back()->Hooks(), relay, id, token);
            // Neither end has a thread of its own, so every try gives the host and then the client
            // a turn. On quiet sockets each turn takes about 5 ms, and 100 tries give up after
            // roughly a second.
            for (int tries = 0; tries < 100 && !admit.Done(); ++tries) {
                admit.Update(std::chrono::steady_clock::now());
                host.DispatchFor(5);
                peers.back()->DispatchFor(5);
            }
            // Done alone is not enough: this also catches a finish in another state and running
            // out of tries.
            if (admit.GetState() != RelayClient::State::Admitted) throw std::runtime_error("admission");
            // Learn the client's relay port at the host from a first datagram.
            const char hello = 'h';
            peers.back()->Send(relay, &hello, 1);
            std::array<std::uint8_t, 2048> buffer;
            std::size_t n = 0;
            NetAddress from;
            // Clients are handled one at a time, so the datagram read here belongs to the client
            // just admitted and hostSide[i] matches peers[i].
            if (!host.Receive(buffer, n, from)) throw std::runtime_error("first datagram");
            hostSide.push_back(from);
        }
    }
    // Declared first and so destroyed last, after the sockets that talk to it.
    std::unique_ptr<MatchmakerService> service;
    NetAddress relay;
    Socket host;
    std::vector<std::unique_ptr<Socket>> peers;
    std::vector<NetAddress> hostSide;  // where the host reaches each client
};

// Both variants share one loop; only the sockets and the address the client sends to differ.
void PingPong(benchmark::State& state, bool relayed) {
    std::unique_ptr<RelayedParty> party;
    Socket directHost, directClient;
    if (relayed) party = std::make_unique<RelayedParty>(1);
    Socket& host = relayed ? party->host : directHost;
    Socket& client = relayed ? *party->peers[0] : directClient;
    const NetAddress toHost = relayed ? party->relay : directHost.Address();
    std::array<std::uint8_t, kPayload> payload{};
    std::array<std::uint8_t, 2048> buffer;
    std::size_t n = 0;
    NetAddress from;
    for (auto _ : state) {
        client.Send(toHost, payload.data(), payload.size());
        if (!host.Receive(buffer, n, from)) {
            state.SkipWithError("datagram lost");
            break;
        }
        // Answering the address the datagram came from works for both variants: it is the client's
        // relay port when relayed and its own socket otherwise. This must come before the client's
        // Receive, which overwrites buffer, n and from.
        host.Send(from, buffer.data(), n);
        if (!client.Receive(buffer, n, from)) {
            state.SkipWithError("echo lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

void Burst(benchmark::State& state, bool relayed) {
    const int clients = static_cast<int>(state.range(0));
    const int burst = 32;
    std::unique_ptr<RelayedParty> party;
    std::vector<std::unique_ptr<Socket>> directClients;
    Socket directHost;
    // Does not own the sockets; party or directClients does, depending on the variant.
    std::vector<Socket*> senders;
    NetAddress toHost;
    if (relayed) {
        party = std::make_unique<RelayedParty>(clients);
        for (auto& p : party->peers) senders.push_back(p.get());
        toHost = party->relay;
    } else {
        for (int i = 0; i < clients; ++i) senders.push_back(directClients.emplace_back(std::make_unique<Socket>()).get());
        toHost = directHost.Address();
    }
    Socket& host = relayed ? party->host : directHost;
    std::array<std::uint8_t, kPayload> payload{};
    std::array<std::uint8_t, 2048> buffer;
    std::size_t n = 0;
    NetAddress from;
    for (auto _ : state) {
        // Senders take turns, so the clients' datagrams are interleaved rather than sent in one
        // block per client.
        for (int b = 0; b < burst; ++b)
            for (auto* s : senders) s->Send(toHost, payload.data(), payload.size());
        // Counts the total over all clients, since datagrams may arrive in any order; each echo
        // goes back to its own sender.
        for (int i = 0; i < burst * clients; ++i) {
            if (!host.Receive(buffer, n, from)) {
                state.SkipWithError("datagram lost");
                return;
            }
            host.Send(from, buffer.data(), n);
        }
        // Echoes for the later senders wait in their own receive buffers meanwhile.
        for (auto* s : senders)
            for (int b = 0; b < burst; ++b)
                if (!s->Receive(buffer, n, from)) {
                    state.SkipWithError("echo lost");
                    return;
                }
    }
    // With 4 clients one iteration counts 32 * 4 * 2 = 256 datagrams.
    state.SetItemsProcessed(state.iterations() * burst * clients * 2);
}

void BM_DirectPingPong(benchmark::State& state) { PingPong(state, false); }
void BM_RelayPingPong(benchmark::State& state) { PingPong(state, true); }
void BM_DirectBurst(benchmark::State& state) { Burst(state, false); }
void BM_RelayBurst(benchmark::State& state) { Burst(state, true); }

// Wall time, because much of a round is spent waiting in poll or in the service, which this
// thread's CPU time would not show.
BENCHMARK(BM_DirectPingPong)->UseRealTime();
BENCHMARK(BM_RelayPingPong)->UseRealTime();
// The argument is the number of clients.
BENCHMARK(BM_DirectBurst)->Arg(1)->Arg(4)->UseRealTime();
BENCHMARK(BM_RelayBurst)->Arg(1)->Arg(4)->UseRealTime();

}  // namespace
