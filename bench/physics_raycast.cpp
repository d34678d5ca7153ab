// All-hits ray casts in a level-sized world with 100 characters: Physics::RaycastAll against
// the bare Bullet rayTest with an all-hits callback, on the same rays in the same run. The
// wrapper adds trigger and layer filtering, one hit per collider, sorting, and the transform
// check; it should cost at most 1.3 times the bare call.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include "BenchLevel.h"
#include "platform/physics/Physics.h"

namespace {

struct Ray {
    Vector3 origin, direction;
};

BenchLevel& Level() {
    static BenchLevel level;
    return level;
}

// Shots across the crowd: from chest height near the middle, in every horizontal direction
// with a slight downward tilt, 200 m long.
const std::vector<Ray>& Rays() {
    static const std::vector<Ray> rays = [] {
        BenchLevel& level = Level();
        std::vector<Ray> out;
        for (int i = 0; i < 1024; ++i) {
            const float x = level.Uniform(-100, 100), z = level.Uniform(-100, 100);
            const float angle = level.Uniform(0, 2 * Math::Pi);
            out.push_back({{x, level.Ground(x, z) + 1.4f, z},
                           Math::Normalized({std::cos(angle), level.Uniform(-0.05f, 0.0f), std::sin(angle)})});
        }
        return out;
    }();
    return rays;
}

constexpr float kRange = 200.0f;

void BM_RaycastAll_Wrapper(benchmark::State& state) {
    Level().world.MakeCurrent();
    const auto& rays = Rays();
    std::vector<RaycastHit> hits;
    size_t i = 0, total = 0;
    for (auto _ : state) {
        const Ray& r = rays[i++ & 1023];
        total += static_cast<size_t>(Physics::RaycastAll(r.origin, r.direction, hits, kRange));
        benchmark::DoNotOptimize(hits.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["hits_per_ray"] = static_cast<double>(total) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RaycastAll_Wrapper);

void BM_RaycastAll_Bare(benchmark::State& state) {
    btDiscreteDynamicsWorld& bullet = PhysicsWorld::Of(Level().world).bulletWorld();
    const auto& rays = Rays();
    btVector3 from(0, 0, 0), to(0, 0, 0);
    btCollisionWorld::AllHitsRayResultCallback cb(from, to);
    cb.m_collisionFilterGroup = -1;  // every object, whatever filter group the wrapper gave it
    size_t i = 0, total = 0;
    for (auto _ : state) {
        const Ray& r = rays[i++ & 1023];
        from = btVector3(r.origin.x, r.origin.y, r.origin.z);
        const Vector3 end = r.origin + r.direction * kRange;
        to = btVector3(end.x, end.y, end.z);
        cb.m_rayFromWorld = from;
        cb.m_rayToWorld = to;
        cb.m_closestHitFraction = 1;
        cb.m_collisionObject = nullptr;
        cb.m_collisionObjects.resize(0);
        cb.m_hitFractions.resize(0);
        cb.m_hitNormalWorld.resize(0);
        cb.m_hitPointWorld.resize(0);
        bullet.rayTest(from, to, cb);
        total += static_cast<size_t>(cb.m_collisionObjects.size());
        benchmark::DoNotOptimize(cb.m_hitFractions.size() ? &cb.m_hitFractions[0] : nullptr);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["hits_per_ray"] = static_cast<double>(total) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RaycastAll_Bare);

void BM_Raycast_Wrapper(benchmark::State& state) {
    Level().world.MakeCurrent();
    const auto& rays = Rays();
    size_t i = 0;
    RaycastHit hit;
    for (auto _ : state) {
        const Ray& r = rays[i++ & 1023];
        benchmark::DoNotOptimize(Physics::Raycast(r.origin, r.direction, hit, kRange));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_Raycast_Wrapper);

void BM_Raycast_Bare(benchmark::State& state) {
    btDiscreteDynamicsWorld& bullet = PhysicsWorld::Of(Level().world).bulletWorld();
    const auto& rays = Rays();
    size_t i = 0;
    for (auto _ : state) {
        const Ray& r = rays[i++ & 1023];
        const Vector3 end = r.origin + r.direction * kRange;
        const btVector3 from(r.origin.x, r.origin.y, r.origin.z), to(end.x, end.y, end.z);
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        cb.m_collisionFilterGroup = -1;
        bullet.rayTest(from, to, cb);
        benchmark::DoNotOptimize(cb.m_closestHitFraction);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_Raycast_Bare);

// The cost a moving world adds: one character moved between casts makes the next cast re-sync.
void BM_RaycastAll_AfterAMove(benchmark::State& state) {
    BenchLevel& level = Level();
    level.world.MakeCurrent();
    const auto& rays = Rays();
    std::vector<RaycastHit> hits;
    size_t i = 0;
    for (auto _ : state) {
        Transform& t = level.characters[i % BenchLevel::kCharacters]->transform();
        t.SetPosition(t.position());
        const Ray& r = rays[i++ & 1023];
        benchmark::DoNotOptimize(Physics::RaycastAll(r.origin, r.direction, hits, kRange));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RaycastAll_AfterAMove);

// The same with a real step: one character walks 5 cm (back and forth) between casts, so its
// capsule and its ten hitboxes are re-placed before the cast.
void BM_RaycastAll_AfterAStep(benchmark::State& state) {
    BenchLevel& level = Level();
    level.world.MakeCurrent();
    const auto& rays = Rays();
    std::vector<RaycastHit> hits;
    size_t i = 0;
    for (auto _ : state) {
        Transform& t = level.characters[i % BenchLevel::kCharacters]->transform();
        const float step = (i / BenchLevel::kCharacters) % 2 == 0 ? 0.05f : -0.05f;
        t.SetPosition(t.position() + Vector3(step, 0, 0));
        const Ray& r = rays[i++ & 1023];
        benchmark::DoNotOptimize(Physics::RaycastAll(r.origin, r.direction, hits, kRange));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RaycastAll_AfterAStep);

}  // namespace
