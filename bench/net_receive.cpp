// Junk datagrams a server reads per second: a NetTransport server's Poll (screen, drain loop)
// against a bare ENet host serviced in a loop and a bare socket read until empty. Each
// iteration queues range(0) one-byte datagrams on loopback (not timed), then reads them all.
// The transport's receive budget divided by the time per datagram is the junk rate a
// server can absorb before the socket's buffer overflows.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <enet/enet.h>

#include <vector>

#include "platform/log/Log.h"
#include "platform/net/EnetLibrary.h"
#include "platform/net/NetTransport.h"

namespace {

// A loopback socket that sends one-byte datagrams to a port.
struct Sender {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};

    explicit Sender(std::uint16_t port) {
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
    }
    ~Sender() { close(fd); }
    void Send(int count) const {
        const std::uint8_t junk = 0;
        for (int i = 0; i < count; ++i) sendto(fd, &junk, 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
};

void BM_TransportPollJunk(benchmark::State& state) {
    Log::SetLevel(LogLevel::Error);
    NetTransport server;
    NetSettings settings;
    settings.port = 0;
    settings.receiveBudgetUs = 1000000;  // the budget is not what is measured
    if (!server.StartServer(settings)) {
        state.SkipWithError("could not listen");
        return;
    }
    const Sender sender(server.ListenPort());
    const auto count = static_cast<int>(state.range(0));
    std::int64_t read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sender.Send(count);
        const std::uint64_t before = server.DroppedDatagrams();
        state.ResumeTiming();
        for (int spin = 0; server.DroppedDatagrams() - before < static_cast<std::uint64_t>(count) && spin < 100; ++spin)
            server.Poll();
        read += static_cast<std::int64_t>(server.DroppedDatagrams() - before);
    }
    state.SetItemsProcessed(read);
}

void BM_BareEnetServiceJunk(benchmark::State& state) {
    EnetLibrary::Initialize();
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = 0;
    ENetHost* host = enet_host_create(&address, 4, 2, 0, 0);
    if (host == nullptr) {
        state.SkipWithError("could not listen");
        return;
    }
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, 4 * 1024 * 1024);
    ENetAddress bound{};
    enet_socket_get_address(host->socket, &bound);
    const Sender sender(bound.port);
    const auto count = static_cast<int>(state.range(0));
    std::int64_t read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sender.Send(count);
        const enet_uint32 before = host->totalReceivedPackets;
        state.ResumeTiming();
        ENetEvent event;
        for (int spin = 0; host->totalReceivedPackets - before < static_cast<enet_uint32>(count) && spin < 1000; ++spin)
            enet_host_service(host, &event, 0);
        read += host->totalReceivedPackets - before;
    }
    state.SetItemsProcessed(read);
    enet_host_destroy(host);
}

void BM_BareSocketReadJunk(benchmark::State& state) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    const int size = 4 * 1024 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        close(fd);
        state.SkipWithError("could not bind");
        return;
    }
    const Sender sender(ntohs(local.sin_port));
    const auto count = static_cast<int>(state.range(0));
    std::int64_t read = 0;
    std::uint8_t buffer[4096];
    for (auto _ : state) {
        state.PauseTiming();
        sender.Send(count);
        state.ResumeTiming();
        while (recv(fd, buffer, sizeof buffer, 0) >= 0) ++read;
    }
    state.SetItemsProcessed(read);
    close(fd);
}

}  // namespace

BENCHMARK(BM_TransportPollJunk)->Arg(1000);
BENCHMARK(BM_BareEnetServiceJunk)->Arg(1000);
BENCHMARK(BM_BareSocketReadJunk)->Arg(1000);
