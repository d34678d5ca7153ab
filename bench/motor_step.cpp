// Character motor steps per second for 100 characters walking (and now and then jumping) on a
// level-sized terrain: each iteration is one physics step of the world, so it includes the
// simulation step and the capsule sweeps. A second pair compares one controller Move with the
// bare Bullet calls it is made of (the push-out test, the sideways and the down sweep).

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <functional>

#include "BenchLevel.h"
#include "control/CharacterMotor.h"
#include "platform/physics/BulletWorld.h"

namespace {

struct MotorLevel : BenchLevel {
    std::vector<CharacterMotor*> motors;
    MotorLevel() {
        for (GameObject* c : characters) motors.push_back(c->AddComponent<CharacterMotor>());
        for (int i = 0; i < 25; ++i) world.Advance(0.02f);  // land and settle
    }
};

MotorLevel& Level() {
    static MotorLevel level;
    return level;
}

void BM_MotorSteps100Characters(benchmark::State& state) {
    MotorLevel& level = Level();
    level.world.MakeCurrent();
    int step = 0;
    for (auto _ : state) {
        // Each character walks a circle of its own and jumps every few seconds.
        for (size_t i = 0; i < level.motors.size(); ++i) {
            CharacterMotor* m = level.motors[i];
            const float angle = 0.02f * static_cast<float>(step) + static_cast<float>(i);
            m->inputMoveDirection = {std::cos(angle), 0, std::sin(angle)};
            m->inputJump = (step + static_cast<int>(i) * 7) % 150 == 0;
        }
        level.world.Advance(0.02f);
        ++step;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * BenchLevel::kCharacters);
    state.SetLabel("items = motor steps");
}
BENCHMARK(BM_MotorSteps100Characters)->Unit(benchmark::kMicrosecond);

// The character the Move benchmarks use, standing still at a fixed spot of the terrain.
CharacterController* StandingCharacter(MotorLevel& level) {
    level.world.MakeCurrent();
    GameObject* character = level.characters[0];
    character->GetComponent<CharacterMotor>()->SetEnabled(false);
    auto* cc = character->GetComponent<CharacterController>();
    character->transform().SetPosition({10, level.Ground(10, 10) + 0.05f, 10});
    cc->Move({0, -0.3f, 0});
    return cc;
}

// The argument picks how sweeps meet the terrain: 0 Bullet's convex cast, 1 closed form for
// vertical sweeps, 2 closed form for all.
void BM_ControllerMove(benchmark::State& state) {
    MotorLevel& level = Level();
    auto* cc = StandingCharacter(level);
    BulletWorld& bullet = PhysicsWorld::Of(level.world).bullet();
    const BulletWorld::TerrainSweeps saved = bullet.terrainSweeps;
    bullet.terrainSweeps = static_cast<BulletWorld::TerrainSweeps>(state.range(0));
    int i = 0;
    for (auto _ : state) {
        const float s = (i++ & 1) ? 0.1f : -0.1f;  // back and forth on the spot
        benchmark::DoNotOptimize(cc->Move({s, -0.3f, 0}));
    }
    bullet.terrainSweeps = saved;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ControllerMove)->Arg(0)->Arg(1)->Arg(2);

// The bare Bullet calls of one Move on open ground: the push-out contact test, the sideways
// sweep and the down sweep, skipping the capsule and its own hitboxes as the controller does.
void BM_ControllerMove_BareCalls(benchmark::State& state) {
    MotorLevel& level = Level();
    auto* cc = StandingCharacter(level);
    GameObject* character = &cc->gameObject();
    btDiscreteDynamicsWorld& bullet = PhysicsWorld::Of(level.world).bulletWorld();
    btCollisionObject* self = cc->Record()->object.get();
    std::vector<const void*> own{self};
    for (Collider* c : character->GetComponentsInChildren<Collider>())
        if (c->Record() && c->Record()->object) own.push_back(c->Record()->object.get());
    auto isOwn = [&own](const btBroadphaseProxy* proxy) {
        return std::find(own.begin(), own.end(), proxy->m_clientObject) != own.end();
    };
    const Vector3 c = cc->WorldCenter();
    const btCapsuleShape capsule(cc->WorldRadius(), cc->WorldHeight() - 2 * cc->WorldRadius());
    struct NotOwn : btCollisionWorld::ClosestConvexResultCallback {
        std::function<bool(const btBroadphaseProxy*)> skip;
        explicit NotOwn(std::function<bool(const btBroadphaseProxy*)> s)
            : ClosestConvexResultCallback(btVector3(0, 0, 0), btVector3(0, 0, 0)), skip(std::move(s)) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override { return !skip(proxy); }
    };
    struct Contacts : btCollisionWorld::ContactResultCallback {
        std::function<bool(const btBroadphaseProxy*)> skip;
        explicit Contacts(std::function<bool(const btBroadphaseProxy*)> s) : skip(std::move(s)) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override { return !skip(proxy); }
        btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*, int,
                                 int) override {
            return 0;
        }
    };
    auto sweep = [&](const btVector3& a, const btVector3& b) {
        btTransform ta, tb;
        ta.setIdentity();
        tb.setIdentity();
        ta.setOrigin(a);
        tb.setOrigin(b);
        NotOwn cb(isOwn);
        bullet.convexSweepTest(&capsule, ta, tb, cb);
        return cb.m_closestHitFraction;
    };
    const btVector3 start(c.x, c.y, c.z);
    int i = 0;
    for (auto _ : state) {
        const float s = (i++ & 1) ? 0.1f : -0.1f;
        Contacts contacts(isOwn);
        bullet.contactTest(self, contacts);
        benchmark::DoNotOptimize(sweep(start, start + btVector3(s + 0.02f, 0, 0)));
        benchmark::DoNotOptimize(sweep(start + btVector3(s, 0, 0), start + btVector3(s, -0.34f, 0)));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ControllerMove_BareCalls);

}  // namespace
