// Bots on the real island, headless, on the manual clock: the shipped rules with a short zone
// schedule, no players, and the battle royale's BotNumber bots added by the island's enemy
// spawner at the launch. The bots land, loot, get their starter kits, walk into the safe circle
// and fight; the match runs to one survivor within the schedule. Watched every second: no bot
// stands still outside the safe circle for long, none falls through the ground, and some die
// where the zone does not hurt (before the first ring, or inside the safe circle): by fire.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "BotTestBed.h"
#include "ai/AICharacterShooterNav.h"
#include "ai/AIManager.h"
#include "ai/EnemySpawner.h"
#include "characters/CharacterSystem.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "items/FPSWeaponEquipment.h"
#include "match/BattleRoyaleGamePlay.h"
#include "platform/math/Random.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavigationWorld.h"
#include "platform/physics/Physics.h"
#include "support/LogCapture.h"
#include "support/NetTestBed.h"

namespace {

constexpr float kFrame = 0.02f;

float Flat(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

struct Watch {
    Vector3 lastPosition{0};
    double stillOutsideSince = -1;
    float longestStillOutside = 0;
    bool diedInsideSafeCircle = false;
    bool dead = false;
    bool fired = false;
};

TEST(BotMatch, TwentyBotsOnTheIslandPlayToOneSurvivor) {
    BotIsland island{11};
    NetTestBed& bed = island.bed;
    World& host = island.host;
    GameManager* game = Korvo::gameManager().Get();
    ASSERT_TRUE(game);
    game->BotNumber = 20;
    game->BotMax = 20;

    GameObject* rulesObject = host.Instantiate("match/BattleRoyale");
    ASSERT_NE(rulesObject, nullptr);
    auto* rules = rulesObject->GetComponent<BattleRoyaleGamePlay>();
    rules->CharacterWaitTimeout = 1.0f;
    rules->CountdownToPlane = 2.0f;
    // A short schedule: a first ring after 50 s, then four more, closing on 8 m.
    rules->DeadAreas = {{40, 10, 700, 0, false}, {40, 40, 300, 2, false}, {30, 30, 120, 4, false},
                        {25, 20, 40, 8, false},  {20, 15, 8, 20, false}};
    float schedule = 0;
    for (const DeadArea& a : rules->DeadAreas) schedule += a.Time + a.EscapeTime;
    ASSERT_TRUE(bed.server.manager->Spawn(rulesObject));

    // The launch adds the bots through the island's spawner.
    auto advance = [&] { host.Advance(kFrame); };
    for (int i = 0; i < 5 * 50 && !rules->IsBattleStart.Get(); ++i) advance();
    ASSERT_TRUE(rules->IsBattleStart.Get());
    advance();
    std::vector<Ref<CharacterSystem>> bots;
    for (AICharacterShooterNav* ai : host.FindObjectsOfType<AICharacterShooterNav>())
        bots.emplace_back(ai->GetComponent<CharacterSystem>());
    ASSERT_EQ(bots.size(), 20u);
    EXPECT_EQ(rules->PlayersAliveMax.Get(), 20u) << "bots are participants";
    std::set<std::string> names;
    for (const auto& b : bots) names.insert(b->UserName.Get());
    EXPECT_EQ(names.size(), 20u) << "every bot has its own name";
    EXPECT_TRUE(NavigationWorld::Of(host).Mesh().Valid());

    std::map<CharacterSystem*, Watch> watch;
    for (const auto& b : bots) watch[b.Get()].lastPosition = b->transform().position();
    const double start = host.time();
    int fellThrough = 0;
    double nextCheck = host.time() + 1.0;
    while (!rules->IsBattleEnded && host.time() < start + schedule + 60.0) {
        advance();
        if (host.time() < nextCheck) continue;
        nextCheck += 1.0;
        const bool circle = rules->Radius.Get() > 0 && rules->Radius.Get() < 650.0f;
        for (const auto& b : bots) {
            if (!b) continue;
            Watch& w = watch[b.Get()];
            const Vector3 p = b->transform().position();
            if (auto* inv = dynamic_cast<CharacterInventory*>(b->inventory.Get()))
                if (dynamic_cast<FPSWeaponEquipment*>(inv->FPSEquipment.Get())) w.fired = true;
            const bool alive = b->IsAlive && b->HP.Get() > 0;
            const bool inside = Flat(p, rules->CentreArea.Get()) <= rules->Radius.Get();
            if (!alive) {
                // Where the zone does not hurt: before the first ring, or inside the safe circle.
                if (!w.dead) w.diedInsideSafeCircle = !circle || inside;
                w.dead = true;
                continue;
            }
            // Through the world: below the ground under it (or under the sea floor).
            RaycastHit hit;
            if (p.y < -13.0f || (Physics::Raycast(p + Vector3(0, 0.5f, 0), Vector3(0, -1, 0), hit, 200.0f) &&
                                 hit.point.y > p.y + 1.0f))
                ++fellThrough;
            if (circle && !inside && Flat(p, w.lastPosition) < 0.5f) {
                if (w.stillOutsideSince < 0) w.stillOutsideSince = host.time() - 1.0;
                w.longestStillOutside = std::max(w.longestStillOutside, static_cast<float>(host.time() - w.stillOutsideSince));
            } else {
                w.stillOutsideSince = -1;
            }
            w.lastPosition = p;
        }
    }
    ASSERT_TRUE(rules->IsBattleEnded) << "the match ends within the schedule and a minute";
    int living = 0, killedByFire = 0, armed = 0;
    float stillest = 0;
    for (const auto& b : bots) living += b && b->IsAlive && b->HP.Get() > 0 ? 1 : 0;
    for (const auto& [bot, w] : watch) {
        killedByFire += w.diedInsideSafeCircle ? 1 : 0;
        armed += w.fired ? 1 : 0;
        stillest = std::max(stillest, w.longestStillOutside);
    }
    EXPECT_EQ(living, 1) << "one survivor";
    EXPECT_EQ(rules->PlayersAlive.Get(), 1u);
    EXPECT_EQ(fellThrough, 0);
    EXPECT_LE(stillest, 5.0f) << "a bot stood still outside the safe circle";
    EXPECT_GE(killedByFire, 2) << "bots kill each other, not only the zone";
    // Most bots get a gun into their hands and fire it: they land unarmed at the points they
    // claimed, loot or get their kit after the landing, and some die to the zone or a faster
    // shooter first.
    EXPECT_GE(armed, 10) << "bots take guns into their hands";
    std::printf("match: %.0f s of a %.0f s schedule, %d killed where the zone does not hurt\n", host.time() - start,
                schedule, killedByFire);
}

}  // namespace
