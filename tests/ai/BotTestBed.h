#pragma once
// Shared by the tests that play bots on the real island in a NetTestBed: the host's parts,
// the server on the island, the shipped rules set up on the ground, and a line-of-sight check.

#include <cstdint>

#include "../match/MatchTestSupport.h"
#include "ai/AIManager.h"
#include "core/Korvo.h"
#include "match/BattleRoyaleGamePlay.h"
#include "platform/math/Random.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/scene/World.h"
#include "support/LogCapture.h"
#include "support/NetTestBed.h"

// The host world's parts for a bot match: the boot parts, a recording HUD and the AI manager,
// all kept across scene loads.
inline void BotHost(World& world) {
    AddBootParts(world);
    GameObject* hud = world.CreateObject("HUD");
    world.DontDestroyOnLoad(hud);
    Korvo::Hud().Set(hud->AddComponent<RecordingHud>(), nullptr);
    GameObject* ai = world.CreateObject("AIManager");
    world.DontDestroyOnLoad(ai);
    auto* manager = ai->AddComponent<AIManager>();
    Korvo::aiManager().Set(manager, manager);
}

// A server (with a client of its own) on the island for one bot test, the host world in scope
// while it lasts. The random state is seeded before anything is built, so a test with the
// same seed plays the same match.
struct BotIsland {
    explicit BotIsland(std::uint32_t seed) : seed((Random::InitState(seed), seed)) {}
    std::uint32_t seed;
    NetTestBed bed{"NetworkManager", BotHost};
    LogCapture log;
    World& host = (bed.StartServer(true, "island"), *bed.server.world);
    WorldScope scope{host};
};

// The shipped battle-royale rules on the ground (no drop flight, a short wait and countdown)
// with a ring that stays open, not yet spawned; nullptr when the template does not load.
inline GameObject* OpenGroundRules(World& host) {
    GameObject* rulesObject = host.Instantiate("match/BattleRoyale");
    if (!rulesObject) return nullptr;
    auto* rules = rulesObject->GetComponent<BattleRoyaleGamePlay>();
    rules->CharacterWaitTimeout = 0.5f;
    rules->CountdownToPlane = 1.0f;
    rules->AirplaneObject = {};
    rules->DeadAreas = {{600, 10, 900, 0, false}};
    return rulesObject;
}

// Whether a ray from `eye` reaches the body of `target` at `height` above its feet before
// anything else.
inline bool Sees(const Vector3& eye, GameObject& target, float height) {
    const Vector3 to = target.transform().position() + Vector3(0, height, 0);
    const Vector3 d = to - eye;
    RaycastHit hit;
    if (!Physics::Raycast(eye, Math::Normalized(d), hit, Math::Magnitude(d) + 0.5f)) return false;
    return hit.collider && &hit.collider->transform().root() == &target.transform().root();
}
