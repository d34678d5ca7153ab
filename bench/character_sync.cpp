// The character core at scale: the server's frame cost per character with 100 characters
// moving, and the bytes per second per client that their position reports produce, with a
// player near them (5 reports a second) and with nobody near (one every 2 s).
// Loopback ENet, one server world and one client world, 60 frames per game second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "characters/CharacterSystem.h"
#include "characters/FPSRayActive.h"
#include "platform/log/Log.h"
#include "platform/net/NetTransport.h"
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

}  // namespace
