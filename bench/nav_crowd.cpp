// The crowd on the shipped island's navigation mesh: N agents (20, 50, 100) spread over the
// island walking to random points and drawing a new one when they arrive. Measured: one crowd
// step of 1/20 s through NavCrowd, and beside it, on the same mesh with the same agents and
// parameters, the bare Detour crowd update. The mesh is read from a cache in a temporary
// directory (built on the first run).

#include <benchmark/benchmark.h>

#include <DetourCommon.h>
#include <DetourCrowd.h>

#include <filesystem>
#include <random>
#include <vector>

#include "platform/log/Log.h"
#include "platform/nav/NavCrowd.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshData.h"
#include "platform/nav/NavigationWorld.h"
#include "platform/scene/World.h"

namespace {

// Times one crowd step for n agents in two ways that can be compared line for line. Both
// benchmarks share one Island, loaded on first use, and draw starts with seed 1 and goals with
// seed 2, so they see the same points. Each skips itself if the mesh is not valid, gives every
// agent a goal, then alternates a timed update with an untimed pass that hands new goals to agents
// within 1 m of theirs.
constexpr float kStep = 1.0f / 20.0f;

struct Island {
    World world;
    NavMesh* mesh = nullptr;
    Island() {
        Log::SetLevel(LogLevel::Error);
        WorldScope scope(world);
        world.LoadScene("island");
        auto dir = std::filesystem::temp_directory_path() / "korvo-bench-nav";
        std::filesystem::create_directories(dir);
        NavigationWorld& nav = NavigationWorld::Of(world);
        // The cache directory has to be set before Mesh() is asked for, or the mesh would be
        // looked up without it.
        nav.SetCacheDirectory(dir.string());
        mesh = &nav.Mesh();
    }
    // A function-local static: the first caller pays for loading, and the mesh pointer stays good
    // for both benchmarks because the world lives until the program exits.
    static Island& Get() {
        static Island island;
        return island;
    }
};

// Random points on the island's mesh, fixed by the seed.
std::vector<Vector3> Points(const NavMesh& mesh, int count, unsigned seed) {
    std::mt19937 rng(seed);
    // A float distribution can round up to its upper bound, so stopping at 0.999 keeps the draws
    // below 1.
    std::uniform_real_distribution<float> u(0.0f, 0.999f);
    std::vector<Vector3> out;
    std::uniform_real_distribution<float> xz(-350.0f, 350.0f);
    // There is no limit on attempts, which is why callers check Valid() before asking for points.
    while (static_cast<int>(out.size()) < count) {
        Vector3 p;
        // Tries near a random column first, which spreads the points out; a column with no mesh
        // near it falls back to a wide search round one fixed centre.
        if (mesh.RandomPointAround({xz(rng), 20.0f, xz(rng)}, 60.0f, [&] { return u(rng); }, p)) out.push_back(p);
        else if (mesh.RandomPointAround({35, 4, 15}, 300.0f, [&] { return u(rng); }, p)) out.push_back(p);
    }
    return out;
}

void BM_NavCrowdUpdate(benchmark::State& state) {
    Island& island = Island::Get();
    if (!island.mesh->Valid()) {
        state.SkipWithError("no island mesh");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    NavCrowd crowd(*island.mesh, n + 1);
    const auto starts = Points(*island.mesh, n, 1), goals = Points(*island.mesh, n * 8, 2);
    std::vector<int> ids;
    for (int i = 0; i < n; ++i) {
        ids.push_back(crowd.AddAgent(starts[static_cast<size_t>(i)], 0.3f, 1.8f, 5.0f));
        crowd.SetDestination(ids.back(), goals[static_cast<size_t>(i)]);
    }
    // The first n goals are already handed out. With 20 agents there are 160 goals, so redraws
    // start at index 20 and wrap to 0 after 159.
    size_t next = static_cast<size_t>(n);
    for (auto _ : state) {
        crowd.Update(kStep);
        state.PauseTiming();
        for (int id : ids)
            if (crowd.RemainingDistance(id) < 1.0f) crowd.SetDestination(id, goals[next++ % goals.size()]);
        state.ResumeTiming();
    }
    // Rate times n, then inverted, gives time per agent: a 100 us step with 50 agents is 500,000
    // agent updates a second, or 2e-6 s each.
    state.counters["us_per_agent"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BareDetourCrowdUpdate(benchmark::State& state) {
    Island& island = Island::Get();
    if (!island.mesh->Valid()) {
        state.SkipWithError("no island mesh");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    // The crowd with the agent parameters NavCrowd gives, driven through dtCrowd alone.
    dtCrowd* crowd = dtAllocCrowd();
    crowd->init(n + 1, 0.6f, island.mesh->data().mesh);
    // Agents use filter 0, since the zeroed parameters leave queryFilterType at 0; copying the
    // flags lets them walk the same polygons as NavCrowd's.
    crowd->getEditableFilter(0)->setIncludeFlags(island.mesh->data().filter.getIncludeFlags());
    // Starts from the defaults in slot 0 and stores the changed copy in slot 1, which
    // obstacleAvoidanceType selects below.
    dtObstacleAvoidanceParams q = *crowd->getObstacleAvoidanceParams(0);
    q.velBias = 0.5f;
    q.adaptiveDivs = 5;
    q.adaptiveRings = 2;
    q.adaptiveDepth = 2;
    crowd->setObstacleAvoidanceParams(1, &q);
    const auto starts = Points(*island.mesh, n, 1), goals = Points(*island.mesh, n * 8, 2);
    dtCrowdAgentParams p{};
    p.radius = 0.3f;
    p.height = 1.8f;
    p.maxAcceleration = 20.0f;
    p.maxSpeed = 5.0f;
    p.collisionQueryRange = p.radius * 12.0f;
    p.pathOptimizationRange = p.radius * 30.0f;
    p.separationWeight = 1.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    p.obstacleAvoidanceType = 1;
    const float ext[3] = {2, 4, 2};
    // Detour wants a polygon with each target, so the goal is snapped to the mesh first. If no
    // polygon lies within ext, the agent keeps the target it had. Passing &goal.x relies on x, y
    // and z lying next to each other.
    auto request = [&](int id, const Vector3& goal) {
        dtPolyRef ref = 0;
        float t[3];
        crowd->getNavMeshQuery()->findNearestPoly(&goal.x, ext, crowd->getFilter(0), &ref, t);
        if (ref) crowd->requestMoveTarget(id, ref, t);
    };
    // A fresh crowd fills its slots in order, so the ids are 0 to n - 1 and the loop below can use
    // i as the id.
    for (int i = 0; i < n; ++i) request(crowd->addAgent(&starts[static_cast<size_t>(i)].x, &p), goals[static_cast<size_t>(i)]);
    size_t next = static_cast<size_t>(n);
    for (auto _ : state) {
        crowd->update(kStep, nullptr);
        state.PauseTiming();
        for (int i = 0; i < n; ++i) {
            const dtCrowdAgent* a = crowd->getAgent(i);
            if (dtVdist(a->npos, a->targetPos) < 1.0f) request(i, goals[next++ % goals.size()]);
        }
        state.ResumeTiming();
    }
    state.counters["us_per_agent"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    dtFreeCrowd(crowd);
}

}  // namespace

BENCHMARK(BM_NavCrowdUpdate)->Arg(20)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareDetourCrowdUpdate)->Arg(20)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);
