// Bytes per second per client for N synchronized objects whose fields change every frame,
// against the bytes the changed fields need; and messages per second through a server
// (commands in, field updates out). Loopback ENet, one server world and one client world.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/log/Log.h"
#include "platform/net/NetTransport.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/TemplateLibrary.h"
#include "platform/scene/World.h"

namespace {

class BenchMover : public NetworkBehaviour {
public:
    SyncVar<Vector3> Position{this, 0x01};
    SyncVar<std::uint8_t> Health{this, 0x02, 100};
    void CmdNudge(float amount) { Position = Position.Get() + Vector3(amount, 0, 0); }
};

const bool registered = [] {
    RegisterComponentType<BenchMover>("BenchMover", {Base<NetworkBehaviour>()});
    NetProtocols::Register(typeid(BenchMover), {NetCommand(&BenchMover::CmdNudge, "CmdNudge", Accept::FromAnyone)});
    return true;
}();

struct Peer {
    std::unique_ptr<World> world = std::make_unique<World>();
    NetworkManager* manager = nullptr;
    explicit Peer() {
        WorldScope scope(*world);
        world->Templates().Add("bench/Mover",
                               R"({"name": "Mover", "components": [{"type": "NetworkIdentity"}, {"type": "BenchMover"}]})");
        manager = world->CreateObject("Network")->AddComponent<NetworkManager>();
        manager->spawnPrefabs = {{"bench/Mover"}};
    }
};

struct Session {
    Peer server, client;
    std::vector<BenchMover*> movers;
    explicit Session(int objects) {
        Log::SetLevel(LogLevel::Error);
        {
            WorldScope scope(*server.world);
            server.manager->networkPort = 0;
            server.manager->StartServer();
        }
        {
            WorldScope scope(*client.world);
            client.manager->networkAddress = "127.0.0.1";
            client.manager->networkPort = server.manager->ServerPort();
            client.manager->StartClient();
        }
        for (int i = 0; i < 500 && server.manager->Connections().empty(); ++i) Step();
        for (int i = 0; i < 50; ++i) Step();
        WorldScope scope(*server.world);
        for (int i = 0; i < objects; ++i) {
            GameObject* o = server.world->Instantiate("bench/Mover");
            auto* m = o->GetComponent<BenchMover>();
            m->SendInterval = 0.0f;  // every frame: the worst case
            server.manager->Spawn(o);
            movers.push_back(m);
        }
        for (int i = 0; i < 50; ++i) Step();
    }
    void Step() {
        server.world->Advance(1.0f / 60.0f);
        client.world->Advance(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
};

void BM_SyncBytesPerClient(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    Session s(objects);
    NetTransport* t = s.server.manager->ServerTransport();
    const auto payload0 = t->PayloadBytesSent(), total0 = t->BytesSentWithOverhead(), datagrams0 = t->DatagramsSent();
    std::uint64_t frames = 0;
    float x = 0;
    for (auto _ : state) {
        x += 0.01f;
        {
            WorldScope scope(*s.server.world);
            for (BenchMover* m : s.movers) m->Position = Vector3(x, 0, 0);
        }
        s.Step();
        ++frames;
    }
    const double seconds = static_cast<double>(frames) / 60.0;  // game seconds at 60 frames each
    // What the changed fields need: one float triple per object per frame.
    const double fieldBytes = static_cast<double>(objects) * 12.0 * 60.0;
    state.counters["payload_B_per_s"] = static_cast<double>(t->PayloadBytesSent() - payload0) / seconds;
    state.counters["wire_B_per_s"] = static_cast<double>(t->BytesSentWithOverhead() - total0) / seconds;
    state.counters["field_B_per_s"] = fieldBytes;
    state.counters["datagrams_per_frame"] = static_cast<double>(t->DatagramsSent() - datagrams0) / static_cast<double>(frames);
}
BENCHMARK(BM_SyncBytesPerClient)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_CommandsThroughTheServer(benchmark::State& state) {
    Session s(1);
    BenchMover* serverCopy = s.movers[0];
    NetworkIdentity* clientCopy = nullptr;
    for (int i = 0; i < 200 && !clientCopy; ++i) {
        s.Step();
        clientCopy = s.client.manager->FindIdentity(serverCopy->netId());
    }
    if (!clientCopy) {
        state.SkipWithError("client never saw the object");
        return;
    }
    s.server.manager->commandsPerSecond = 1e9f;
    s.server.manager->commandBurst = 1e9f;
    auto* mover = clientCopy->GetComponent<BenchMover>();
    const int perFrame = 50;
    std::int64_t messages = 0;
    for (auto _ : state) {
        {
            WorldScope scope(*s.client.world);
            for (int i = 0; i < perFrame; ++i) mover->Send(&BenchMover::CmdNudge, 0.001f);
        }
        s.Step();
        messages += perFrame;
    }
    state.SetItemsProcessed(messages);
}
BENCHMARK(BM_CommandsThroughTheServer)->Unit(benchmark::kMillisecond);

}  // namespace
