// A full dedicated-server frame: the shipped island scene and player template, 100 player
// characters spread over the island, each owned by one of 100 loopback client connections
// that walks it (reports at the character's own send rate); once a second each character
// fires a 200 m shot at its nearest neighbour, cast by the server (clients may not name raw
// damage), inside the measured frame. The server runs at its tick rate (60 frames a second);
// each measured iteration is one server frame, timed alone (the clients step outside the
// measurement). Reported: server microseconds per frame (mean, p50, p99) and the bytes the
// server sends per client per second (payload, and on the wire with ENet and UDP/IP headers).
// Interest is on as the shipped session has it (150 m near, 400 m far at 1 s): each
// connection receives its surroundings.
//
// Beside it, in the same run, the bare building blocks: a Bullet capsule sweep on the island
// and an ENet unreliable send of one update-sized datagram on loopback.
//
// The clients are light: their copy of "characters/Player" keeps only the networked parts
// (identity, an animator with the shipped parameters (without one the character skips its
// step, and with it its reports), character core, animation feed, inventory), so that 100
// client worlds with 100 characters each fit in the run; the server keeps the whole
// shipped character.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>
#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "characters/PlayerCharacter.h"
#include "platform/log/Log.h"
#include "platform/net/NetTransport.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/TerrainCollider.h"
#include "platform/scene/TemplateLibrary.h"
#include "platform/scene/World.h"

namespace {

constexpr int kPlayers = 100;
constexpr float kTick = 1.0f / 60.0f;
constexpr float kShotRange = 200.0f;
constexpr float kWalkSpeed = 3.0f;    // m/s
constexpr float kWalkRadius = 8.0f;   // each walks a circle round where it landed

const char* const kPlayerTemplate = "characters/Player";
// The client's copy: the same networked behaviours in the same order as the shipped one.
const char* const kLightPlayer = R"({"name": "Player", "tag": "Player", "components": [
    {"type": "NetworkIdentity"},
    {"type": "Animator", "Parameters": [{"Name": "Velocity", "Type": "Float"}, {"Name": "SideVelocity", "Type": "Float"},
        {"Name": "Shoot", "Type": "Trigger"}, {"Name": "Shoot_Type", "Type": "Int"}, {"Name": "BodyState", "Type": "Int"},
        {"Name": "Jump", "Type": "Trigger"}, {"Name": "Reload", "Type": "Trigger"}]},
    {"type": "PlayerCharacter", "Damage": 1, "DamageLength": 200, "Penetrate": 1, "SendRate": 5, "FarSendRate": 0.5},
    {"type": "CharacterAnimation"},
    {"type": "CharacterInventory"}]})";

struct Peer {
    std::unique_ptr<World> world = std::make_unique<World>();
    NetworkManager* manager = nullptr;
    void AddManager() {
        GameObject* o = world->CreateObject("Network");
        world->DontDestroyOnLoad(o);
        manager = o->AddComponent<NetworkManager>();
        manager->spawnPrefabs = {{kPlayerTemplate}};
        manager->autoCreatePlayer = false;
    }
};

struct Walker {
    PlayerCharacter* server = nullptr;  // the server's character
    PlayerCharacter* own = nullptr;     // the owning client's copy
    Vector3 home{0};
    float phase = 0;
    int target = 0;  // the neighbour it shoots at
};

struct Island {
    Peer server;
    std::vector<std::unique_ptr<Peer>> clients;
    std::vector<Walker> walkers;
    TerrainCollider* terrain = nullptr;
    std::mt19937 random{4242};
    std::uint64_t frame = 0;
    bool ok = false;

    Island() {
        Log::SetLevel(getenv("BENCH_LOG") ? LogLevel::Info : LogLevel::Error);
        {
            WorldScope scope(*server.world);
            server.world->LoadScene("island");
            server.AddManager();
            server.manager->networkPort = 0;
            server.manager->maxConnections = kPlayers + 10;
            server.manager->maxConnectionsPerAddress = kPlayers + 10;
            server.manager->interestRadius = 150.0f;
            server.manager->farInterestRadius = 400.0f;
            server.manager->farSendInterval = 1.0f;
            if (!server.manager->StartServer()) return;
            terrain = server.world->FindObjectOfType<TerrainCollider>();
        }
        if (!terrain) return;
        for (int i = 0; i < kPlayers; ++i) {
            auto peer = std::make_unique<Peer>();
            WorldScope scope(*peer->world);
            peer->world->Templates().Add(kPlayerTemplate, kLightPlayer);
            peer->AddManager();
            peer->manager->networkAddress = "127.0.0.1";
            peer->manager->networkPort = server.manager->ServerPort();
            peer->manager->StartClient();
            clients.push_back(std::move(peer));
        }
        auto allReady = [&] {
            auto connections = server.manager->Connections();
            if (connections.size() != kPlayers) return false;
            return std::all_of(connections.begin(), connections.end(), [&](ConnectionId c) { return server.manager->IsReady(c); });
        };
        for (int i = 0; i < 3000 && !allReady(); ++i) StepAll();
        if (!allReady()) return;
        SpawnPlayers();
        for (int i = 0; i < 600 && !AllOwned(); ++i) StepAll();
        if (!AllOwned()) return;
        ChooseTargets();
        ok = true;
    }

    float Ground(float x, float z) const { return terrain->SampleHeight({x, 0, z}); }

    // Land: a spot of the island above the shore, anywhere on it.
    Vector3 LandingSpot() {
        const Vector3 origin = terrain->transform().position();
        const Vector3 size = terrain->size;
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const float x = origin.x + std::uniform_real_distribution<float>(0.1f, 0.9f)(random) * size.x;
            const float z = origin.z + std::uniform_real_distribution<float>(0.1f, 0.9f)(random) * size.z;
            const float y = Ground(x, z);
            if (y > 2.0f) return {x, y, z};
        }
        return {0, Ground(0, 0), 0};
    }

    void SpawnPlayers() {
        WorldScope scope(*server.world);
        const auto connections = server.manager->Connections();
        for (int i = 0; i < kPlayers; ++i) {
            Walker w;
            w.home = LandingSpot();
            w.phase = std::uniform_real_distribution<float>(0, 2 * Math::Pi)(random);
            GameObject* o = server.world->Instantiate(kPlayerTemplate, At(w, 0));
            w.server = o->GetComponent<PlayerCharacter>();
            w.server->NetID = i;
            w.server->Damage = 1;
            w.server->DamageLength = kShotRange;
            w.server->Penetrate = 1;
            server.manager->Spawn(o, connections[static_cast<size_t>(i)]);
            walkers.push_back(w);
        }
    }

    bool AllOwned() {
        for (size_t i = 0; i < clients.size(); ++i) {
            for (PlayerCharacter* c : clients[i]->world->FindObjectsOfType<PlayerCharacter>()) {
                NetworkIdentity* id = c->gameObject().GetComponent<NetworkIdentity>();
                if (!id || !id->hasAuthority) continue;
                for (Walker& w : walkers)
                    if (w.server->NetID.Get() == c->NetID.Get()) w.own = c;
            }
        }
        return std::all_of(walkers.begin(), walkers.end(), [](const Walker& w) { return w.own != nullptr; });
    }

    void ChooseTargets() {
        for (size_t i = 0; i < walkers.size(); ++i) {
            float best = 1e30f;
            for (size_t j = 0; j < walkers.size(); ++j) {
                if (i == j) continue;
                const float d = Math::Distance(walkers[i].home, walkers[j].home);
                if (d < best) {
                    best = d;
                    walkers[i].target = static_cast<int>(j);
                }
            }
        }
    }

    Vector3 At(const Walker& w, double time) const {
        const float a = w.phase + static_cast<float>(time) * kWalkSpeed / kWalkRadius;
        const float x = w.home.x + kWalkRadius * std::cos(a), z = w.home.z + kWalkRadius * std::sin(a);
        return {x, Ground(x, z), z};
    }

    // The clients' part of a frame: every owner walks its character, some of them shoot, and
    // every client world steps.
    void ClientsAct() {
        const double time = static_cast<double>(frame) * kTick;
        for (size_t i = 0; i < walkers.size(); ++i) {
            Walker& w = walkers[i];
            if (!w.own) continue;  // its spawn has not reached its owner yet
            WorldScope scope(*clients[i]->world);
            const Vector3 p = At(w, time);
            const Vector3 ahead = At(w, time + 0.1);
            w.own->transform().SetPosition(p);
            if (Math::Distance(ahead, p) > 1e-4f) w.own->transform().SetRotation(Math::LookRotation(Math::Normalized(ahead - p)));
        }
        for (auto& c : clients) c->world->Advance(kTick);
    }

    void ServerFrame() {
        WorldScope scope(*server.world);
        // One shot a second each, spread over the frames, at where the target stands.
        for (size_t i = 0; i < walkers.size() && ok; ++i) {
            if ((frame + i * 7) % 60 != 0) continue;
            PlayerCharacter* shooter = walkers[i].server;
            const PlayerCharacter* target = walkers[static_cast<size_t>(walkers[i].target)].server;
            const Vector3 origin = shooter->EyePoint();
            const Vector3 aim = target->transform().position() + Vector3(0, 1.2f, 0);
            shooter->DoDamage(origin, Math::Normalized(aim - origin), 1, 0, static_cast<std::uint8_t>(frame), 1, kShotRange,
                              1, shooter->NetID.Get(), shooter->Team.Get());
        }
        server.world->Advance(kTick);
        ++frame;
    }

    void StepAll() {
        ServerFrame();
        ClientsAct();
    }
};

Island& Level() {
    static Island island;
    return island;
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// With KORVO_PERF_CTL naming the control fifo of `perf record --control fifo:... -D -1`, the
// profile covers the measured server frames only.
struct PerfControl {
    std::FILE* fifo = nullptr;
    PerfControl() {
        if (const char* path = std::getenv("KORVO_PERF_CTL")) fifo = std::fopen(path, "w");
    }
    ~PerfControl() {
        if (fifo) std::fclose(fifo);
    }
    void Say(const char* command) {
        if (!fifo) return;
        std::fputs(command, fifo);
        std::fflush(fifo);
    }
};

void BM_ServerFrame100Players(benchmark::State& state) {
    Island& island = Level();
    if (!island.ok) {
        state.SkipWithError("the island session did not come up");
        return;
    }
    for (int i = 0; i < 120; ++i) island.StepAll();  // settle: spawns done, reports flowing
    NetTransport* transport = island.server.manager->ServerTransport();
    const auto payload0 = transport->PayloadBytesSent(), wire0 = transport->BytesSentWithOverhead();
    std::vector<double> micros;
    micros.reserve(static_cast<size_t>(state.max_iterations));
    PerfControl perf;
    for (auto _ : state) {
        perf.Say("enable\n");
        const auto start = std::chrono::steady_clock::now();
        island.ServerFrame();
        const auto end = std::chrono::steady_clock::now();
        perf.Say("disable\n");
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        micros.push_back(seconds * 1e6);
        island.ClientsAct();
    }
    const double gameSeconds = static_cast<double>(micros.size()) * kTick;
    // Whether the frame did its work: shots landed on hitboxes, and the server's copies
    // stand where their owners walked them.
    double hpLost = 0, offset = 0;
    for (const Walker& w : island.walkers) {
        hpLost += 100.0 - w.server->HP.Get();
        offset += Math::Distance(w.server->transform().position(), w.own->transform().position());
    }
    state.counters["hits_per_player_s"] = hpLost / kPlayers / (gameSeconds + 2.0);
    state.counters["server_copy_offset_m"] = offset / kPlayers;
    state.counters["bullet_objects"] = PhysicsWorld::Of(*island.server.world).bulletWorld().getNumCollisionObjects();
    state.counters["server_components"] = static_cast<double>(island.server.world->FindObjectsOfType<Component>(true).size());
    state.counters["p50_us"] = Percentile(micros, 0.50);
    state.counters["p99_us"] = Percentile(micros, 0.99);
    state.counters["max_us"] = Percentile(micros, 1.0);
    state.counters["payload_B_per_client_s"] =
        static_cast<double>(transport->PayloadBytesSent() - payload0) / gameSeconds / kPlayers;
    state.counters["wire_B_per_client_s"] =
        static_cast<double>(transport->BytesSentWithOverhead() - wire0) / gameSeconds / kPlayers;
    state.counters["wire_kbit_per_client"] =
        static_cast<double>(transport->BytesSentWithOverhead() - wire0) * 8.0 / 1000.0 / gameSeconds / kPlayers;
}
// 10 game seconds of server frames.
BENCHMARK(BM_ServerFrame100Players)->UseManualTime()->Iterations(600)->Unit(benchmark::kMicrosecond);

// ---- The bare building blocks ----

// One capsule sweep of a character's size, 5 cm sideways, at a character's spot on the
// island, with Bullet's own closest-hit callback.
void BM_BulletSweep_Bare(benchmark::State& state) {
    Island& island = Level();
    if (!island.ok) {
        state.SkipWithError("the island session did not come up");
        return;
    }
    btDiscreteDynamicsWorld& bullet = PhysicsWorld::Of(*island.server.world).bulletWorld();
    const btCapsuleShape capsule(0.3f, 1.2f);
    size_t i = 0;
    for (auto _ : state) {
        const Vector3 p = island.walkers[i++ % island.walkers.size()].home + Vector3(0, 0.95f, 0);
        btTransform from, to;
        from.setIdentity();
        to.setIdentity();
        from.setOrigin(btVector3(p.x, p.y, p.z));
        to.setOrigin(btVector3(p.x + 0.05f, p.y, p.z));
        btCollisionWorld::ClosestConvexResultCallback cb(from.getOrigin(), to.getOrigin());
        bullet.convexSweepTest(&capsule, from, to, cb);
        benchmark::DoNotOptimize(cb.m_closestHitFraction);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_BulletSweep_Bare);

// One unreliable 24-byte datagram (a compact character update with its header) from an ENet
// host to a loopback peer, flushed, received on the other side.
void BM_EnetSend_Bare(benchmark::State& state) {
    if (enet_initialize() != 0) {
        state.SkipWithError("enet_initialize failed");
        return;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = 0;
    ENetHost* server = enet_host_create(&address, 4, 2, 0, 0);
    ENetHost* client = enet_host_create(nullptr, 1, 2, 0, 0);
    if (!server || !client) {
        state.SkipWithError("enet_host_create failed");
        return;
    }
    ENetAddress to{};
    enet_address_set_host(&to, "127.0.0.1");
    to.port = server->address.port;
    ENetPeer* peer = enet_host_connect(client, &to, 2, 0);
    ENetPeer* serverPeer = nullptr;
    ENetEvent event;
    for (int i = 0; i < 200 && !serverPeer; ++i) {
        enet_host_service(client, &event, 1);
        while (enet_host_service(server, &event, 1) > 0)
            if (event.type == ENET_EVENT_TYPE_CONNECT) serverPeer = event.peer;
    }
    while (enet_host_service(client, &event, 1) > 0) {
    }
    if (!serverPeer) {
        state.SkipWithError("no loopback connection");
        return;
    }
    const std::uint8_t payload[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    std::int64_t received = 0;
    for (auto _ : state) {
        ENetPacket* packet = enet_packet_create(payload, sizeof payload, 0);
        enet_peer_send(serverPeer, 1, packet);
        enet_host_flush(server);
        while (enet_host_service(client, &event, 0) > 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                ++received;
                enet_packet_destroy(event.packet);
            }
    }
    state.counters["received"] = static_cast<double>(received);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    enet_peer_disconnect_now(peer, 0);
    enet_host_destroy(client);
    enet_host_destroy(server);
}
BENCHMARK(BM_EnetSend_Bare);

}  // namespace
