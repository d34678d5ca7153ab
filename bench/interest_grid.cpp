// The server's interest lookup: each of 100 clients' surroundings on the island (1200 m) as
// the session finds them (everything within the near radius on the grid of all objects,
// characters within the far radius on their own grid) beside a scan of every pair, for N
// objects on the ground and 100 characters; and the cost of keeping a grid current as
// every object moves.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "platform/net/InterestGrid.h"

namespace {

constexpr int kClients = 100;
constexpr int kCharacters = 100;
constexpr float kNear = 150.0f * 1.1f;  // the boot scene's radii with the session's margin
constexpr float kFar = 400.0f * 1.1f;

struct Spread {
    std::vector<Vector3> objects, characters, viewers;
    explicit Spread(int n) {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> at(-600.0f, 600.0f);
        for (int i = 0; i < n; ++i) objects.emplace_back(at(random), 0.0f, at(random));
        for (int i = 0; i < kCharacters; ++i) characters.emplace_back(at(random), 0.0f, at(random));
        viewers = characters;  // each client watches from its character
    }
};

void BM_InterestOnTheGrids(benchmark::State& state) {
    Spread s(static_cast<int>(state.range(0)));
    InterestGrid all(kNear / 2), far(kFar / 2);
    NetworkId id = 1;
    for (const Vector3& p : s.objects) all.Place(id++, p);
    for (const Vector3& p : s.characters) {
        all.Place(id, p);
        far.Place(id++, p);
    }
    std::vector<InterestGrid::Hit> hits;
    std::size_t found = 0;
    for (auto _ : state) {
        for (const Vector3& v : s.viewers) {
            hits.clear();
            all.Query(v, kNear, hits);
            far.Query(v, kFar, hits);
            found += hits.size();
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kClients);  // one client's lookup
}
BENCHMARK(BM_InterestOnTheGrids)->Arg(200)->Arg(1000)->Arg(5000);

void BM_InterestByScanningEveryPair(benchmark::State& state) {
    Spread s(static_cast<int>(state.range(0)));
    std::vector<NetworkId> hits;
    std::size_t found = 0;
    for (auto _ : state) {
        for (const Vector3& v : s.viewers) {
            hits.clear();
            NetworkId id = 1;
            for (const Vector3& p : s.objects) {
                const float dx = p.x - v.x, dz = p.z - v.z;
                if (dx * dx + dz * dz <= kNear * kNear) hits.push_back(id);
                ++id;
            }
            for (const Vector3& p : s.characters) {
                const float dx = p.x - v.x, dz = p.z - v.z;
                if (dx * dx + dz * dz <= kFar * kFar) hits.push_back(id);
                ++id;
            }
            found += hits.size();
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kClients);
}
BENCHMARK(BM_InterestByScanningEveryPair)->Arg(200)->Arg(1000)->Arg(5000);

void BM_GridFollowsMovingObjects(benchmark::State& state) {
    Spread s(static_cast<int>(state.range(0)));
    InterestGrid grid(kNear / 2);
    for (std::size_t i = 0; i < s.objects.size(); ++i) grid.Place(static_cast<NetworkId>(i + 1), s.objects[i]);
    float step = 0.5f;  // metres per update: a character between two interest passes
    for (auto _ : state) {
        for (std::size_t i = 0; i < s.objects.size(); ++i) {
            s.objects[i].x += step;
            grid.Place(static_cast<NetworkId>(i + 1), s.objects[i]);
        }
        step = -step;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(s.objects.size()));
}
BENCHMARK(BM_GridFollowsMovingObjects)->Arg(1000);

}  // namespace
