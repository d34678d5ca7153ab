// Bytes per second per client for N synchronized objects whose fields change every frame,
// against the bytes the changed fields need: exact float positions in dirty-mask updates
// (before) beside quantized positions (1 cm) in movement snapshots (after), each also
// against its encoding floor; and messages per second through a server (commands in, field
// updates out). Loopback ENet, one server world and one client world.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "platform/log/Log.h"
#include "platform/net/NetMessageType.h"
#include "platform/net/NetTransport.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/TemplateLibrary.h"
#include "platform/scene/World.h"

namespace {

// Measures what a server sends one client while objects move every frame, and how fast commands
// pass through. A Session holds a server and a client Peer, connects them over loopback, spawns
// the movers and counts the bytes of the message type that carries positions. The benchmarks then
// change fields in the server's world, call Step to advance both worlds, and turn the growth of
// the transport's counters into rates per game second.
class BenchMover : public NetworkBehaviour {
public:
    SyncVar<Vector3> Position{this, 0x01};
    SyncVar<std::uint8_t> Health{this, 0x02, 100};
    // Reads and reassigns the field instead of changing it in place, so each command also produces
    // a field update to send back out.
    void CmdNudge(float amount) { Position = Position.Get() + Vector3(amount, 0, 0); }
};

// The same object with its position a movement field (centimetres over ±1 km).
class BenchQuantizedMover : public NetworkBehaviour {
public:
    SyncVar<QuantizedVector3<-1000, 1000, std::centi>> Position{this, 0x01};
    SyncVar<std::uint8_t> Health{this, 0x02, 100};
};

// Runs during static initialization, before the benchmarks start, so the component names used in
// the templates are known by the time a Session instantiates them.
const bool registered = [] {
    RegisterComponentType<BenchMover>("BenchMover", {Base<NetworkBehaviour>()});
    RegisterComponentType<BenchQuantizedMover>("BenchQuantizedMover", {Base<NetworkBehaviour>()});
    // The benchmark's object is spawned without an owning connection, so its command has to be
    // accepted from anyone.
    NetProtocols::Register(typeid(BenchMover), {NetCommand(&BenchMover::CmdNudge, "CmdNudge", Accept::FromAnyone)});
    return true;
}();

// One side of the connection: a world with its own templates and manager. The world owns the
// manager, so the raw pointer is good only as long as the world. Both sides run this same setup,
// which gives the client the templates for whatever the server spawns.
struct Peer {
    std::unique_ptr<World> world = std::make_unique<World>();
    NetworkManager* manager = nullptr;
    explicit Peer() {
        WorldScope scope(*world);
        world->Templates().Add("bench/Mover",
                               R"({"name": "Mover", "components": [{"type": "NetworkIdentity"}, {"type": "BenchMover"}]})");
        world->Templates().Add("bench/QuantizedMover", R"({"name": "QuantizedMover", "components": [
            {"type": "NetworkIdentity"}, {"type": "BenchQuantizedMover"}]})");
        manager = world->CreateObject("Network")->AddComponent<NetworkManager>();
        manager->spawnPrefabs = {{"bench/Mover"}, {"bench/QuantizedMover"}};
    }
};

// Construction order matters: the server must listen before the client can learn its port, the
// connection must stand before objects are spawned, and the spawns must settle before a benchmark
// takes its baselines.
struct Session {
    Peer server, client;
    std::vector<BenchMover*> movers;
    std::vector<BenchQuantizedMover*> quantized;
    std::uint64_t carrierBytes = 0;  // of the messages that carry the positions
    explicit Session(int objects, bool movement = false) {
        Log::SetLevel(LogLevel::Error);
        {
            WorldScope scope(*server.world);
            // Port 0 lets the system pick a free one; the client reads the real number from
            // ServerPort() below.
            server.manager->networkPort = 0;
            server.manager->snapshotInterval = 0.0f;  // every frame, like the exact updates below
            server.manager->StartServer();
            const auto carrier = movement ? NetMessageType::MovementSnapshot : NetMessageType::SyncDelta;
            // Used as a tap, not a filter: it returns true for every message and adds up those
            // whose first byte is the carrier type. It captures this, so a Session must stay where
            // it was built while the server runs.
            server.manager->SetSendFilter([this, carrier](ConnectionId, NetChannel, std::span<const std::uint8_t> m) {
                if (!m.empty() && m[0] == static_cast<std::uint8_t>(carrier)) carrierBytes += m.size();
                return true;
            });
        }
        {
            WorldScope scope(*client.world);
            client.manager->networkAddress = "127.0.0.1";
            client.manager->networkPort = server.manager->ServerPort();
            client.manager->StartClient();
        }
        // The handshake needs both worlds stepped, so this steps until the server lists a
        // connection, for at most 500 frames.
        for (int i = 0; i < 500 && server.manager->Connections().empty(); ++i) Step();
        for (int i = 0; i < 50; ++i) Step();
        WorldScope scope(*server.world);
        for (int i = 0; i < objects; ++i) {
            GameObject* o = server.world->Instantiate(movement ? "bench/QuantizedMover" : "bench/Mover");
            auto* b = o->GetComponent<NetworkBehaviour>();
            b->SendInterval = 0.0f;  // every frame: the worst case
            server.manager->Spawn(o);
            // The casts rest on movement having picked the matching template above; change the two
            // together.
            if (movement) quantized.push_back(static_cast<BenchQuantizedMover*>(b));
            else movers.push_back(static_cast<BenchMover*>(b));
        }
        // Lets the spawn messages go out now, so that they don't count as position updates later.
        for (int i = 0; i < 50; ++i) Step();
    }
    // Advances each world by a fixed 1/60 s of game time. The short real sleep gives loopback
    // datagrams time to arrive; it does not affect the byte rates, which are divided by game time.
    void Step() {
        server.world->Advance(1.0f / 60.0f);
        client.world->Advance(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
};

// Bytes per position update against its floor: one "changed" bit per component and the two
// bits of the one component that moved by one step (1 cm a frame). Every object moves every
// frame, so which objects an update names carries no information.
void ReportAgainstFloor(benchmark::State& state, std::uint64_t carrierBytes, double updates, int) {
    const double floorBits = 3.0 + 2.0;
    state.counters["B_per_update"] = static_cast<double>(carrierBytes) / updates;
    state.counters["floor_B_per_update"] = floorBits / 8.0;
    // For example, 1000 updates in 2500 carrier bytes are 2.5 bytes each: 20,000 bits against a
    // floor of 5000, so x_floor is 4.
    state.counters["x_floor"] = static_cast<double>(carrierBytes) * 8.0 / (updates * floorBits);
}

void BM_SyncBytesPerClient(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    Session s(objects);
    NetTransport* t = s.server.manager->ServerTransport();
    // Baselines taken after the Session has settled, so connecting and spawning are left out of
    // the differences below.
    const auto payload0 = t->PayloadBytesSent(), total0 = t->BytesSentWithOverhead(), datagrams0 = t->DatagramsSent();
    s.carrierBytes = 0;
    std::uint64_t frames = 0;
    float x = 0;
    for (auto _ : state) {
        // A new value each frame makes every object's position change, which the update count of
        // frames times objects relies on.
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
    // Twelve bytes 60 times a second is 720 B/s per object, so 100 objects need 72,000.
    state.counters["field_B_per_s"] = fieldBytes;
    state.counters["datagrams_per_frame"] = static_cast<double>(t->DatagramsSent() - datagrams0) / static_cast<double>(frames);
    ReportAgainstFloor(state, s.carrierBytes, static_cast<double>(frames) * objects, objects);
}
BENCHMARK(BM_SyncBytesPerClient)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_MovementBytesPerClient(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    Session s(objects, true);
    NetTransport* t = s.server.manager->ServerTransport();
    const auto payload0 = t->PayloadBytesSent(), total0 = t->BytesSentWithOverhead(), datagrams0 = t->DatagramsSent();
    s.carrierBytes = 0;
    std::uint64_t frames = 0;
    float x = 0;
    for (auto _ : state) {
        // One centimetre is one step of the quantized field, the motion the floor's two bits
        // assume. The field's range ends at 1000 m, about 100,000 frames away.
        x += 0.01f;
        {
            WorldScope scope(*s.server.world);
            for (BenchQuantizedMover* m : s.quantized) m->Position = Vector3(x, 0, 0);
        }
        s.Step();
        ++frames;
    }
    const double seconds = static_cast<double>(frames) / 60.0;
    state.counters["payload_B_per_s"] = static_cast<double>(t->PayloadBytesSent() - payload0) / seconds;
    state.counters["wire_B_per_s"] = static_cast<double>(t->BytesSentWithOverhead() - total0) / seconds;
    state.counters["datagrams_per_frame"] = static_cast<double>(t->DatagramsSent() - datagrams0) / static_cast<double>(frames);
    ReportAgainstFloor(state, s.carrierBytes, static_cast<double>(frames) * objects, objects);
}
BENCHMARK(BM_MovementBytesPerClient)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_CommandsThroughTheServer(benchmark::State& state) {
    Session s(1);
    BenchMover* serverCopy = s.movers[0];
    NetworkIdentity* clientCopy = nullptr;
    // The client's copy appears only once the spawn has crossed the connection; the shared netId
    // is what ties it to the server's object.
    for (int i = 0; i < 200 && !clientCopy; ++i) {
        s.Step();
        clientCopy = s.client.manager->FindIdentity(serverCopy->netId());
    }
    if (!clientCopy) {
        state.SkipWithError("client never saw the object");
        return;
    }
    // Lifts the server's command limits out of the way: 50 commands a frame at 60 frames a second
    // is 3000 per game second from one client.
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
    // Counts commands as they are sent, 50 per iteration, without checking their arrival.
    state.SetItemsProcessed(messages);
}
BENCHMARK(BM_CommandsThroughTheServer)->Unit(benchmark::kMillisecond);

}  // namespace
