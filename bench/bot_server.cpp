// Server CPU per bot: the shipped island on a headless server (no clients), the shipped
// battle-royale rules and schedule, and N bots (20, 50, 100) added by the island's spawner at
// the launch. After 40 s of match (landing, looting, starter kits: the fights have begun) each
// iteration is one server frame at the 60 Hz tick. Reported: process CPU time per living bot
// per second of match (ms), and the server frame time. Bots die as the match goes on, so the
// figure divides by the bots alive in each frame. Compare with bench_nav_crowd, the bare Detour
// crowd update on the same mesh. KORVO_BENCH_SEED picks another match.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include "ai/AIManager.h"
#include "characters/CharacterSystem.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "match/BattleRoyaleGamePlay.h"
#include "platform/log/Log.h"
#include "platform/math/Random.h"
#include "platform/nav/NavigationWorld.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/World.h"

namespace {

constexpr float kTick = 1.0f / 60.0f;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct BotIsland {
    World world;
    BattleRoyaleGamePlay* rules = nullptr;
    std::vector<Ref<CharacterSystem>> bots;

    explicit BotIsland(int count) {
        Log::SetLevel(LogLevel::Error);
        // The same match every run.
        const char* seed = std::getenv("KORVO_BENCH_SEED");
        Random::InitState(static_cast<std::uint32_t>(count + (seed ? std::atoi(seed) : 0)));
        WorldScope scope(world);
        GameObject* catalogue = world.Instantiate("items/ItemCatalogue");
        world.DontDestroyOnLoad(catalogue);
        Korvo::FillByType(Korvo::itemManager(), "ItemManager");
        GameObject* game = world.CreateObject("GameManager");
        world.DontDestroyOnLoad(game);
        auto* gm = game->AddComponent<GameManager>();
        gm->BotNumber = gm->BotMax = count;
        Korvo::gameManager().Set(gm, gm);
        GameObject* ai = world.CreateObject("AIManager");
        world.DontDestroyOnLoad(ai);
        auto* manager = ai->AddComponent<AIManager>();
        Korvo::aiManager().Set(manager, manager);
        world.LoadScene("island");
        const auto cache = std::filesystem::temp_directory_path() / "korvo-bench-nav";
        std::filesystem::create_directories(cache);
        NavigationWorld::Of(world).SetCacheDirectory(cache.string());
        GameObject* net = world.CreateObject("Network");
        world.DontDestroyOnLoad(net);
        auto* session = net->AddComponent<NetworkManager>();
        session->networkPort = 0;
        session->autoCreatePlayer = false;
        session->spawnPrefabs = {{"match/BattleRoyale"}};
        if (!session->StartServer()) return;
        GameObject* rulesObject = world.Instantiate("match/BattleRoyale");
        if (!rulesObject) return;
        rules = rulesObject->GetComponent<BattleRoyaleGamePlay>();
        rules->CharacterWaitTimeout = 0.5f;
        rules->CountdownToPlane = 1.0f;
        session->Spawn(rulesObject);
        for (int i = 0; i < 5 * 60 && !rules->IsBattleStart.Get(); ++i) world.Advance(kTick);
        world.Advance(kTick);
        for (CharacterSystem* c : world.FindObjectsOfType<CharacterSystem>()) bots.emplace_back(c);
        for (int i = 0; i < 40 * 60; ++i) world.Advance(kTick);
    }
    int Living() const {
        int n = 0;
        for (const auto& b : bots) n += b && b->IsAlive && b->HP.Get() > 0 ? 1 : 0;
        return n;
    }
};

void BM_BotServerFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto island = std::make_unique<BotIsland>(count);
    if (!island->rules || static_cast<int>(island->bots.size()) != count) {
        state.SkipWithError("the island did not get its bots");
        return;
    }
    WorldScope scope(island->world);
    double cpu = 0, botSeconds = 0;
    int livingAtStart = island->Living();
    for (auto _ : state) {
        const int living = island->Living();
        const double before = CpuSeconds();
        island->world.Advance(kTick);
        cpu += CpuSeconds() - before;
        botSeconds += living * kTick;
    }
    state.counters["bots_spawned"] = count;
    state.counters["bots_alive_start"] = livingAtStart;
    state.counters["bots_alive_end"] = island->Living();
    state.counters["ms_cpu_per_bot_s"] = botSeconds > 0 ? cpu * 1000.0 / botSeconds : 0.0;
}

}  // namespace

// 20 s of match per run; 0 bots is the island's own frame (rules, session, static scene).
BENCHMARK(BM_BotServerFrame)->Arg(0)->Arg(20)->Arg(50)->Arg(100)->Iterations(20 * 60)->Unit(benchmark::kMicrosecond);
