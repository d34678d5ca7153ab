// Messages per second through the transport: a loopback ENet server and client in this
// process, and the in-process connection of host mode. Each iteration sends one frame's
// worth of messages (range(0) of them, range(1) bytes each) from the client, flushes, and
// polls until the server has received them all.

#include <benchmark/benchmark.h>

#include <vector>

#include "platform/log/Log.h"
#include "platform/net/NetTransport.h"

namespace {

// Measures message throughput between two transports in one process. Pair starts the server, joins
// the client over loopback or directly, and sets ok only once both ends have reported the
// connection. Run then sends a burst each iteration, polls until the server has it or the attempts
// run out, and reports what arrived, what was lost and the overhead on the wire.
struct Pair {
    NetTransport server;
    NetTransport client;
    bool ok = false;

    explicit Pair(bool inProcess) {
        Log::SetLevel(LogLevel::Error);
        NetSettings settings;
        settings.port = 0;
        if (!server.StartServer(settings)) return;
        if (inProcess) {
            ok = client.StartLocalClient(server);
        } else {
            ok = client.StartClient(settings) && client.Connect(NetAddress{0x7F000001, server.ListenPort()});
        }
        bool serverSide = false, clientSide = false;
        // Both ends are polled in turn because neither can finish the handshake alone; after 2000
        // rounds the pair counts as failed.
        for (int i = 0; ok && i < 2000 && !(serverSide && clientSide); ++i) {
            for (const NetEvent& e : server.Poll(1)) serverSide |= e.type == NetEventType::Connected;
            for (const NetEvent& e : client.Poll(1)) clientSide |= e.type == NetEventType::Connected;
        }
        ok = ok && serverSide && clientSide;
    }
};

void Run(benchmark::State& state, bool inProcess, NetChannel channel) {
    Pair pair(inProcess);
    if (!pair.ok) {
        state.SkipWithError("could not connect");
        return;
    }
    const auto count = static_cast<int>(state.range(0));
    const std::vector<std::uint8_t> message(static_cast<std::size_t>(state.range(1)), 0x5A);
    std::int64_t received = 0;
    std::int64_t lost = 0;
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) pair.client.Send(kServerConnectionId, channel, message);
        pair.client.Flush();
        int got = 0;
        // The limit ends the wait when unreliable messages are lost. One that arrives late counts
        // in the next iteration: 101 received of 100 sent takes one back off lost.
        for (int spin = 0; got < count && spin < 1000; ++spin) {
            for (const NetEvent& e : pair.server.Poll(spin == 0 ? 0 : 1)) got += e.type == NetEventType::Data;
            // The sender needs polling too, so that it can handle acknowledgements and resend
            // reliable messages.
            pair.client.Poll();
        }
        received += got;
        lost += count - got;
    }
    state.SetItemsProcessed(received);
    state.SetBytesProcessed(received * static_cast<std::int64_t>(message.size()));
    state.counters["lost"] = static_cast<double>(lost);
    // The max keeps the division defined when no payload was sent.
    state.counters["wire/payload"] =
        static_cast<double>(pair.client.BytesSentWithOverhead()) / static_cast<double>(std::max<std::uint64_t>(1, pair.client.PayloadBytesSent()));
}

void BM_EnetLoopbackReliable(benchmark::State& state) { Run(state, false, NetChannel::Reliable); }
void BM_EnetLoopbackUnreliable(benchmark::State& state) { Run(state, false, NetChannel::Unreliable); }
void BM_InProcessReliable(benchmark::State& state) { Run(state, true, NetChannel::Reliable); }

}  // namespace

// Each pair is message count, then bytes per message. At 4000 bytes a message no longer fits in
// one ordinary Ethernet frame.
BENCHMARK(BM_EnetLoopbackReliable)->Args({1, 32})->Args({100, 32})->Args({100, 200})->Args({10, 4000});
BENCHMARK(BM_EnetLoopbackUnreliable)->Args({1, 32})->Args({100, 32});
BENCHMARK(BM_InProcessReliable)->Args({1, 32})->Args({100, 32})->Args({100, 200});
