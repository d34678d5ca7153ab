// A dedicated-server frame with cars: the shipped island scene (its own parked cars and trucks
// included) and 10 more shipped cars, each fed a driver's input every frame (full throttle, a
// slow weave of the steering) as the driver's command would. The server runs at its tick
// rate (60 frames a second); each iteration is one server frame. Reported: microseconds per
// frame, and the same frame with the 10 cars parked (resting bodies sleep), with how far the
// cars went on average. Run from the source folder (the data is read from data/).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/log/Log.h"
#include "platform/net/NetworkManager.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/World.h"
#include "vehicles/Car.h"

namespace {

constexpr int kCars = 10;
constexpr float kTick = 1.0f / 60.0f;

struct CarIsland {
    std::unique_ptr<World> world = std::make_unique<World>();
    NetworkManager* manager = nullptr;
    std::vector<Car*> cars;
    std::uint64_t frame = 0;
    bool ok = false;

    CarIsland() {
        Log::SetLevel(getenv("BENCH_LOG") ? LogLevel::Info : LogLevel::Error);
        WorldScope scope(*world);
        world->LoadScene("island");
        GameObject* network = world->CreateObject("Network");
        world->DontDestroyOnLoad(network);
        manager = network->AddComponent<NetworkManager>();
        manager->networkPort = 0;
        if (!manager->StartServer()) return;
        // In a row along the village street of the crossroads, 6 m apart, all heading north-east.
        for (int i = 0; i < kCars; ++i) {
            const Vector3 at(20.0f + 6.0f * static_cast<float>(i), 5.4f, -20.0f);
            GameObject* o = world->Instantiate(TemplateRef{"vehicles/Car"}, at, Math::Euler(0, 20, 0));
            Car* car = o ? o->GetComponent<Car>() : nullptr;
            if (!car || !manager->Spawn(o)) return;
            cars.push_back(car);
        }
        for (int i = 0; i < 120; ++i) world->Advance(kTick);  // settled on their wheels
        ok = true;
    }

    void Frame(bool drive) {
        WorldScope scope(*world);
        if (drive) {
            const float steer = std::sin(static_cast<float>(frame) * 0.01f) * 0.5f;
            for (Car* car : cars) {
                car->hasDriver = true;
                car->Drive(Vector2(steer, 1.0f), false);
            }
        }
        world->Advance(kTick);
        ++frame;
    }
};

void RunFrames(benchmark::State& state, bool drive) {
    CarIsland island;
    if (!island.ok) {
        state.SkipWithError("the island with its cars did not start");
        return;
    }
    std::vector<Vector3> start;
    for (Car* car : island.cars) start.push_back(car->transform().position());
    for (auto _ : state) island.Frame(drive);
    // How far the cars went on average: shows that the driven ones did drive.
    float metres = 0;
    for (size_t i = 0; i < island.cars.size(); ++i) metres += Math::Distance(start[i], island.cars[i]->transform().position());
    state.counters["cars"] = kCars;
    state.counters["metres_each"] = metres / static_cast<float>(kCars);
    int asleep = 0;
    for (Car* car : island.cars)
        if (const auto* body = car->GetComponent<Rigidbody>(); body && body->IsSleeping()) ++asleep;
    state.counters["asleep"] = asleep;
}

void BM_ServerFrame10DrivenCars(benchmark::State& state) { RunFrames(state, true); }
void BM_ServerFrame10ParkedCars(benchmark::State& state) { RunFrames(state, false); }

}  // namespace

BENCHMARK(BM_ServerFrame10DrivenCars)->Iterations(600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServerFrame10ParkedCars)->Iterations(600)->Unit(benchmark::kMicrosecond);
