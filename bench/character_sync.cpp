// The character core at scale: the server's frame cost per character with 100 characters
// moving, and the bytes per second per client that their position reports produce, with a
// player near them (5 reports a second) and with nobody near (one every 2 s); and 100
// players spread over the island as one client in the middle receives them, before (full
// floats to every client, as the reports travelled until movement snapshots) and after
// (quantized deltas, with and without interest), each against its encoding floor.
// Loopback ENet, one server world and one client world, 60 frames per game second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "characters/CharacterSystem.h"
#include "characters/FPSRayActive.h"
#include "platform/log/Log.h"
#include "platform/net/NetMessageType.h"
#include "platform/net/NetTransport.h"
#include "platform/scene/ComponentType.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/TemplateLibrary.h"
#include "platform/scene/World.h"

namespace {

constexpr int kCharacters = 100;
constexpr float kFrame = 1.0f / 60.0f;

struct Peer {
    std::unique_ptr<World> world = std::make_unique<World>();
    NetworkManager* manager = nullptr;
    Peer() {
        WorldScope scope(*world);
        world->Templates().Add("bench/Character", R"({"name": "Character", "components": [
            {"type": "NetworkIdentity"}, {"type": "FPSRayActive"}, {"type": "CharacterSystem"}]})");
        manager = world->CreateObject("Network")->AddComponent<NetworkManager>();
        manager->spawnPrefabs = {{"bench/Character"}};
    }
};

struct Session {
    Peer server, client;
    std::vector<CharacterSystem*> characters;
    Session(bool playerNear) {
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
        if (playerNear) server.world->CreateObject("Someone")->SetTag("Player");
        for (int i = 0; i < kCharacters; ++i) {
            // Opponents driven by the server, spread over a 50 m square.
            GameObject* o = server.world->Instantiate("bench/Character", Vector3(static_cast<float>(i % 10) * 5.0f, 0,
                                                                                 static_cast<float>(i / 10) * 5.0f));
            server.manager->Spawn(o);
            characters.push_back(o->GetComponent<CharacterSystem>());
        }
        for (int i = 0; i < 120; ++i) Step();
    }
    // 3 m/s back and forth along x, so the characters stay where they started.
    void Move() {
        WorldScope scope(*server.world);
        const float step = (moves++ / 120) % 2 == 0 ? 0.05f : -0.05f;
        for (CharacterSystem* c : characters) c->transform().Translate(Vector3(step, 0, 0));
    }
    std::uint64_t moves = 0;
    void Step() {
        server.world->Advance(kFrame);
        client.world->Advance(kFrame);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
};

void BM_ServerFrameCostPerCharacter(benchmark::State& state) {
    Session s(true);
    std::int64_t frames = 0;
    for (auto _ : state) {
        s.Move();
        WorldScope scope(*s.server.world);
        s.server.world->Advance(kFrame);
        ++frames;
        state.PauseTiming();
        s.client.world->Advance(kFrame);
        state.ResumeTiming();
    }
    // Time per item: one character for one server frame.
    state.SetItemsProcessed(frames * kCharacters);
}
BENCHMARK(BM_ServerFrameCostPerCharacter)->Unit(benchmark::kMicrosecond);

void BM_ReportBytesPerClient(benchmark::State& state) {
    Session s(state.range(0) != 0);
    NetTransport* t = s.server.manager->ServerTransport();
    const auto payload0 = t->PayloadBytesSent(), total0 = t->BytesSentWithOverhead();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        s.Move();
        s.Step();
        ++frames;
    }
    const double seconds = static_cast<double>(frames) * kFrame;
    state.counters["payload_B_per_s"] = static_cast<double>(t->PayloadBytesSent() - payload0) / seconds;
    state.counters["wire_B_per_s"] = static_cast<double>(t->BytesSentWithOverhead() - total0) / seconds;
    state.counters["payload_B_per_s_per_character"] =
        static_cast<double>(t->PayloadBytesSent() - payload0) / seconds / kCharacters;
}
// Arg 1: a player near every character; 0: nobody near.
BENCHMARK(BM_ReportBytesPerClient)->Arg(1)->Arg(0)->MinTime(3.0)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// 100 players spread over the island
// ---------------------------------------------------------------------------

// The position report as it travelled before movement snapshots: two exact fields of the
// character core (the same bits), in dirty-mask updates to every ready client.
class LegacyReport : public NetworkBehaviour {
public:
    SyncVar<Vector3> positionSync{this, 0x100, Vector3(0)};
    SyncVar<float> rotationYSync{this, 0x200, 0.0f};
};

const bool legacyRegistered = [] {
    RegisterComponentType<LegacyReport>("BenchLegacyReport", {Base<NetworkBehaviour>()});
    return true;
}();

enum IslandCase { kLegacy = 0, kCompact = 1, kCompactWithInterest = 2 };
constexpr float kIsland = 1200.0f;  // metres, the island's side
constexpr float kWalk = 3.0f;       // m/s

struct Island {
    std::unique_ptr<World> serverWorld = std::make_unique<World>(), clientWorld = std::make_unique<World>();
    NetworkManager *server = nullptr, *client = nullptr;
    IslandCase mode;
    struct Walker {
        GameObject* object;
        float heading;
        double nextReport = 0, nextLook = 0;
        float rate = 5.0f;
        std::uint32_t seen[4] = {0, 0, 0, 0};
        bool known = false;
    };
    std::vector<Walker> walkers;
    std::mt19937 random{2024};
    double now = 0;
    // Measurements: updates the client took, their encoding floor, the bytes that carried them.
    std::uint64_t updates = 0;
    double floorBits = 0;
    std::uint64_t carrierBytes = 0;

    static void Setup(World& w) {
        w.Templates().Add("bench/Walker", R"({"name": "Walker", "tag": "Player", "components": [
            {"type": "NetworkIdentity", "FarRelevant": true}, {"type": "FPSRayActive"}, {"type": "CharacterSystem"}]})");
        w.Templates().Add("bench/Legacy", R"({"name": "Legacy", "tag": "Player", "components": [
            {"type": "NetworkIdentity"}, {"type": "BenchLegacyReport"}]})");
    }
    float Uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); }

    explicit Island(IslandCase c) : mode(c) {
        Log::SetLevel(LogLevel::Error);
        for (auto* w : {serverWorld.get(), clientWorld.get()}) {
            WorldScope scope(*w);
            Setup(*w);
        }
        {
            WorldScope scope(*serverWorld);
            server = serverWorld->CreateObject("Network")->AddComponent<NetworkManager>();
            server->networkPort = 0;
            if (mode == kCompactWithInterest) {  // as the boot scene sets them
                server->interestRadius = 150.0f;
                server->farInterestRadius = 400.0f;
                server->farSendInterval = 1.0f;
            }
            server->StartServer();
        }
        {
            WorldScope scope(*clientWorld);
            client = clientWorld->CreateObject("Network")->AddComponent<NetworkManager>();
            client->spawnPrefabs = {{"bench/Walker"}, {"bench/Legacy"}};
            client->networkAddress = "127.0.0.1";
            client->networkPort = server->ServerPort();
            client->StartClient();
        }
        for (int i = 0; i < 500 && !(server->Connections().size() == 1 && server->IsReady(server->Connections()[0])); ++i)
            Step();
        WorldScope scope(*serverWorld);
        // The client watches from the middle of the island.
        GameObject* view = serverWorld->CreateObject("Viewpoint");
        server->SetViewpoint(server->Connections()[0], view);
        for (int i = 0; i < kCharacters; ++i) {
            const Vector3 at(Uniform(-kIsland / 2, kIsland / 2), 0, Uniform(-kIsland / 2, kIsland / 2));
            GameObject* o = serverWorld->Instantiate(mode == kLegacy ? "bench/Legacy" : "bench/Walker", at);
            server->Spawn(o);
            walkers.push_back(Walker{o, Uniform(0, 360)});
        }
        server->SetSendFilter([this](ConnectionId, NetChannel, std::span<const std::uint8_t> m) {
            const auto carrier = mode == kLegacy ? NetMessageType::SyncDelta : NetMessageType::MovementSnapshot;
            if (!m.empty() && m[0] == static_cast<std::uint8_t>(carrier)) carrierBytes += m.size();
            return true;
        });
        for (int i = 0; i < 120; ++i) {
            Move();
            Step();
        }
        updates = 0;
        floorBits = 0;
        carrierBytes = 0;
    }

    // Everyone walks on, turning a little, and stays on the island. The legacy reports keep
    // the character core's rates: 5 a second with a player within 100 m, else one in 2 s.
    void Move() {
        WorldScope scope(*serverWorld);
        now += kFrame;
        for (Walker& w : walkers) {
            w.heading = std::fmod(w.heading + Uniform(-2.0f, 2.0f) + 360.0f, 360.0f);
            Vector3 p = w.object->transform().position();
            p += Vector3(std::sin(w.heading * Math::Deg2Rad), 0, std::cos(w.heading * Math::Deg2Rad)) * (kWalk * kFrame);
            if (std::abs(p.x) > kIsland / 2 || std::abs(p.z) > kIsland / 2) {
                w.heading = std::fmod(w.heading + 180.0f, 360.0f);
                p.x = std::clamp(p.x, -kIsland / 2, kIsland / 2);
                p.z = std::clamp(p.z, -kIsland / 2, kIsland / 2);
            }
            w.object->transform().SetPositionAndRotation(p, Math::Euler({0, w.heading, 0}));
            if (mode != kLegacy) continue;
            if (now >= w.nextLook) {
                w.nextLook = now + 1.0;
                w.rate = 0.5f;
                for (const Walker& other : walkers)
                    if (&other != &w && Math::Distance(other.object->transform().position(), p) <= 100.0f) w.rate = 5.0f;
            }
            if (now >= w.nextReport) {
                w.nextReport = now + 1.0 / w.rate;
                auto* report = w.object->GetComponent<LegacyReport>();
                report->positionSync = p;
                report->rotationYSync = w.heading;
            }
        }
    }

    void Step() {
        serverWorld->Advance(kFrame);
        clientWorld->Advance(kFrame);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    // What the client's copies took since the last look: each change of a copy's reported
    // pose is one update, whose floor is, per component at the reports' precision (1 cm,
    // 0.1 degree), one bit for "changed" and, when it changed, the bits of a signed delta;
    // plus the bits naming which of the client's objects it is.
    void Observe() {
        WorldScope scope(*clientWorld);
        std::size_t present = 0;
        for (Walker& w : walkers) present += client->FindIdentity(w.object->GetComponent<NetworkIdentity>()->netId) ? 1 : 0;
        const double idBits = std::ceil(std::log2(std::max<std::size_t>(2, present)));
        for (Walker& w : walkers) {
            NetworkIdentity* copy = client->FindIdentity(w.object->GetComponent<NetworkIdentity>()->netId);
            if (!copy) {
                w.known = false;
                continue;
            }
            Vector3 p;
            float heading;
            if (mode == kLegacy) {
                auto* r = copy->GetComponent<LegacyReport>();
                p = r->positionSync.Get();
                heading = r->rotationYSync.Get();
            } else {
                auto* c = copy->GetComponent<CharacterSystem>();
                p = c->positionSync.Get();
                heading = c->rotationYSync.Get();
            }
            const CharacterSystem::ReportedPosition qp(p);
            const CharacterSystem::ReportedHeading qh(heading);
            const std::uint32_t now[4] = {qp.Index(0), qp.Index(1), qp.Index(2), qh.Index(0)};
            if (w.known && std::equal(now, now + 4, w.seen) == false) {
                ++updates;
                floorBits += idBits;
                for (int c = 0; c < 4; ++c) {
                    std::int64_t d = static_cast<std::int64_t>(now[c]) - w.seen[c];
                    if (c == 3) {
                        const std::int64_t span = CharacterSystem::ReportedHeading::Steps() + 1;
                        d = ((d % span) + span + span / 2) % span - span / 2;
                    }
                    floorBits += 1 + (d != 0 ? std::ceil(std::log2(2.0 * std::abs(static_cast<double>(d)) + 1)) : 0);
                }
            }
            std::copy(now, now + 4, w.seen);
            w.known = true;
        }
    }
};

void BM_IslandBytesPerClient(benchmark::State& state) {
    Island island(static_cast<IslandCase>(state.range(0)));
    NetTransport* t = island.server->ServerTransport();
    const auto payload0 = t->PayloadBytesSent(), total0 = t->BytesSentWithOverhead();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        island.Move();
        island.Step();
        island.Observe();
        ++frames;
    }
    const double seconds = static_cast<double>(frames) * kFrame;
    const double updates = static_cast<double>(std::max<std::uint64_t>(1, island.updates));
    state.counters["down_kbit_per_s"] = static_cast<double>(t->BytesSentWithOverhead() - total0) * 8.0 / 1000.0 / seconds;
    state.counters["payload_kbit_per_s"] = static_cast<double>(t->PayloadBytesSent() - payload0) * 8.0 / 1000.0 / seconds;
    state.counters["updates_per_s"] = updates / seconds;
    state.counters["B_per_update"] = static_cast<double>(island.carrierBytes) / updates;
    state.counters["floor_B_per_update"] = island.floorBits / 8.0 / updates;
    state.counters["x_floor"] = static_cast<double>(island.carrierBytes) * 8.0 / island.floorBits;
}
// 0: before (full floats to every client); 1: quantized deltas; 2: quantized deltas and interest.
BENCHMARK(BM_IslandBytesPerClient)->Arg(kLegacy)->Arg(kCompact)->Arg(kCompactWithInterest)->MinTime(3.0)->Unit(benchmark::kMillisecond);

}  // namespace
