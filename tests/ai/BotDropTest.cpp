// Bots coming down from the drop plane the way players do, on the real island, headless, on
// the manual clock: the shipped battle-royale rules with their plane, loot and schedule, and
// the island's spawner adding the bots at the launch.
//
// The drop: twenty bots each claim a landing point aboard, jump abeam of it and steer their
// fall there, so they land spread over the island (not in heaps along the flight line), each
// at its claim, on open land, unarmed; their starter kits come 30 to 60 s after the landing.
// Land, loot, fight: a bot that lands unarmed walks to the loot, takes a gun from the ground
// and only then fires at the player standing by.

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BotTestBed.h"
#include "ai/AICharacterShooterNav.h"
#include "ai/AIItemStarter.h"
#include "characters/CharacterSystem.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "items/FPSWeaponEquipment.h"
#include "items/ItemData.h"
#include "match/BattleRoyaleGamePlay.h"
#include "match/CharacterSkyDriving.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavigationWorld.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/TerrainCollider.h"

namespace {

constexpr float kFrame = 0.02f;

float Flat(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
bool Living(const CharacterSystem* c) { return c && c->IsAlive && c->HP.Get() > 0; }

FPSWeaponEquipment* HeldGun(const CharacterSystem& c) {
    auto* inv = dynamic_cast<CharacterInventory*>(c.inventory.Get());
    auto* gun = inv ? dynamic_cast<FPSWeaponEquipment*>(inv->FPSEquipment.Get()) : nullptr;
    return gun && AICharacterShooterNav::IsFirearm(*gun) ? gun : nullptr;  // a knife is no gun
}

bool Landed(const CharacterSystem& c) {
    const auto* sky = c.GetComponent<CharacterSkyDriving>();
    return sky && sky->isJumpped && sky->isGrounded;
}

// The shipped rules with their plane, launched with `bots` bots; the bots, seated.
struct Launch {
    BattleRoyaleGamePlay* rules = nullptr;
    std::vector<Ref<CharacterSystem>> bots;
};

void LaunchShippedMatch(BotIsland& island, int bots, Launch& out) {
    World& host = island.host;
    GameManager* game = Korvo::gameManager().Get();
    ASSERT_TRUE(game);
    game->BotNumber = bots;
    game->BotMax = bots;
    GameObject* rulesObject = host.Instantiate("match/BattleRoyale");
    ASSERT_NE(rulesObject, nullptr);
    out.rules = rulesObject->GetComponent<BattleRoyaleGamePlay>();
    out.rules->CountdownToPlane = 2.0f;
    ASSERT_TRUE(island.bed.server.manager->Spawn(rulesObject));
    for (int i = 0; i < 10 * 50 && !out.rules->IsBattleStart.Get(); ++i) host.Advance(kFrame);
    ASSERT_TRUE(out.rules->IsBattleStart.Get());
    host.Advance(kFrame);
    for (AICharacterShooterNav* ai : host.FindObjectsOfType<AICharacterShooterNav>())
        out.bots.emplace_back(ai->GetComponent<CharacterSystem>());
    ASSERT_EQ(out.bots.size(), static_cast<size_t>(bots));
}

struct Landing {
    bool down = false;
    double at = 0;
    Vector3 where{0};
    bool armed = false;         // a firearm in its hands as it touched down
    bool claimed = false;
    Vector3 claim{0};
    double kitAt = -1;          // when its first starter-kit wave arrived
};

TEST(BotDrop, TwentyBotsFromTheShippedPlaneLandSpreadEachAtItsClaimUnarmed) {
    BotIsland island{5};
    World& host = island.host;
    Launch launch;
    LaunchShippedMatch(island, 20, launch);
    if (HasFatalFailure()) return;

    std::map<CharacterSystem*, Landing> seen;
    auto watch = [&] {
        for (const Ref<CharacterSystem>& b : launch.bots) {
            if (!b) continue;
            Landing& l = seen[b.Get()];
            if (!l.down && Landed(*b)) {
                l.down = true;
                l.at = host.time();
                l.where = b->transform().position();
                l.armed = HeldGun(*b) != nullptr;
                auto* ai = b->GetComponent<AICharacterShooterNav>();
                l.claimed = ai->HasLandingClaim();
                l.claim = ai->LandingPoint();
            }
            if (l.down && l.kitAt < 0 && b->GetComponent<AIItemStarter>()->CurrentSet > 0) l.kitAt = host.time();
        }
    };
    const double start = host.time();
    auto allDown = [&] {
        return std::all_of(launch.bots.begin(), launch.bots.end(), [&](const Ref<CharacterSystem>& b) { return !b || seen[b.Get()].down; });
    };
    while (!allDown() && host.time() < start + 90.0) {
        host.Advance(kFrame);
        watch();
    }
    ASSERT_TRUE(allDown()) << "every bot lands within 90 s of the launch";

    std::vector<float> nearest;
    for (const auto& [bot, l] : seen) {
        const std::string name = bot->UserName.Get();
        EXPECT_TRUE(l.claimed) << name << " claimed no landing point";
        EXPECT_LT(Flat(l.where, l.claim), 3.0f) << name << " landed away from its claim";
        EXPECT_FALSE(l.armed) << name << " was armed before it touched the ground";
        // Open land: nothing over the landing point but the sky.
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(l.where + Vector3(0, 100, 0), Vector3(0, -1, 0), hit, 120.0f));
        const bool own = hit.collider && &hit.collider->transform().root() == &bot->transform().root();
        EXPECT_TRUE(own || dynamic_cast<const TerrainCollider*>(hit.collider)) << name << " landed under a roof or on one";
        float best = 1e9f;
        for (const auto& [other, m] : seen)
            if (other != bot) best = std::min(best, Flat(l.where, m.where));
        nearest.push_back(best);
    }
    std::sort(nearest.begin(), nearest.end());
    const float median = nearest[nearest.size() / 2];
    EXPECT_GE(median, 40.0f) << "landing points are spread over the island";
    EXPECT_GE(nearest.front(), 15.0f) << "no two bots land on top of each other";

    // The starter kit counts from the landing: the first wave 30 to 60 s after it.
    while (host.time() < start + 150.0) {
        host.Advance(kFrame);
        watch();
    }
    int kits = 0;
    for (const auto& [bot, l] : seen) {
        if (l.kitAt < 0) continue;
        ++kits;
        EXPECT_GE(l.kitAt - l.at, 30.0 - kFrame) << bot->UserName.Get() << "'s kit came before its landing wait";
        EXPECT_LE(l.kitAt - l.at, 60.0 + 2 * kFrame) << bot->UserName.Get();
    }
    EXPECT_GE(kits, 10) << "starter kits arrive";
    std::printf("landings: nearest-neighbour median %.0f m, least %.0f m\n", median, nearest.front());
}

TEST(BotDrop, ABotLandsUnarmedTakesAGunFromTheGroundAndOnlyThenFires) {
    BotIsland island{3};
    World& host = island.host;
    Launch launch;
    LaunchShippedMatch(island, 1, launch);
    if (HasFatalFailure()) return;
    CharacterSystem* bot = launch.bots.front().Get();
    auto* ai = bot->GetComponent<AICharacterShooterNav>();
    auto* kit = bot->GetComponent<AIItemStarter>();

    auto frames = [&](double seconds, const std::function<bool()>& done) {
        const double until = host.time() + seconds;
        while (!done() && host.time() < until) host.Advance(kFrame);
        return done();
    };
    ASSERT_TRUE(frames(90.0, [&] { return Landed(*bot); })) << "the bot lands";
    ASSERT_TRUE(ai->HasLandingClaim());
    ASSERT_EQ(HeldGun(*bot), nullptr) << "it lands unarmed";
    ASSERT_TRUE(Living(bot));

    // A player stands in the open 15 to 25 m off, in the bot's sight, and never moves.
    NavMesh& mesh = NavigationWorld::Of(host).Mesh();
    const Vector3 centre = bot->transform().position();
    Vector3 stand{0};
    bool placed = false;
    for (float r : {18.0f, 15.0f, 22.0f, 25.0f}) {
        for (int degrees = 0; degrees < 360 && !placed; degrees += 15) {
            const Vector3 at = centre + Vector3(std::sin(degrees * Math::Deg2Rad) * r, 0, std::cos(degrees * Math::Deg2Rad) * r);
            Vector3 on;
            if (!mesh.NearestPoint(at, {0.5f, 15.0f, 0.5f}, on)) continue;
            RaycastHit ground;
            if (!Physics::Raycast(on + Vector3(0, 1.0f, 0), Vector3(0, -1, 0), ground, 2.0f)) continue;
            RaycastHit block;
            const Vector3 eye = ground.point + Vector3(0, 1.6f, 0), other = centre + Vector3(0, 1.2f, 0);
            if (Physics::Raycast(eye, Math::Normalized(other - eye), block, Math::Distance(eye, other) - 0.5f)) continue;
            stand = ground.point;
            placed = true;
        }
        if (placed) break;
    }
    ASSERT_TRUE(placed) << "no open ground in sight of the bot";
    GameObject* playerObject = host.Instantiate("characters/Player", stand);
    ASSERT_NE(playerObject, nullptr);
    auto* player = playerObject->GetComponent<CharacterSystem>();
    player->NetID = 0;
    ASSERT_TRUE(island.bed.server.manager->Spawn(playerObject, kLocalConnectionId));
    const std::uint8_t fullHP = player->HP.Get();

    // Unarmed it loots: a gun from the ground reaches its hands before its kit does, and
    // until then the player comes to no harm.
    FPSWeaponEquipment* gun = nullptr;
    const bool armed = frames(30.0, [&] {
        EXPECT_EQ(player->HP.Get(), fullHP) << "hurt by an unarmed bot";
        return (gun = HeldGun(*bot)) != nullptr;
    });
    ASSERT_TRUE(armed) << "the bot takes a gun from the ground";
    EXPECT_EQ(kit->CurrentSet, 0) << "the gun came from the ground, not from the starter kit";
    EXPECT_TRUE(ai->Fighting) << "holding a gun, it fights";
    const double armedAt = host.time();

    // Then it turns on the player and fires (a shot stamps the gun's time past its draw).
    GameObject* target = nullptr;
    ASSERT_TRUE(frames(20.0, [&] {
        target = ai->ObjectTarget.Get();
        return gun->timeTemp > gun->drawTimeTmp;
    })) << "the armed bot fires";
    EXPECT_GE(host.time() - armedAt, ai->ReactionTime) << "not before it has seen its target for its reaction time";
    EXPECT_EQ(target, playerObject) << "at the player";
}

}  // namespace

namespace {

// Two vests lie at the feet of a bot that has just landed, unarmed: whichever it takes
// first, it ends up wearing the better one, and leaves the other (taking a vest no better
// than its own would drop that one, which it would then take again, for ever).
TEST(BotDrop, ABotEndsUpInTheBetterOfTwoVestsAndLeavesTheOther) {
    BotIsland island{3};
    World& host = island.host;
    Launch launch;
    LaunchShippedMatch(island, 1, launch);
    if (HasFatalFailure()) return;
    CharacterSystem* bot = launch.bots.front().Get();
    const double until = host.time() + 90.0;
    while (!Landed(*bot) && host.time() < until) host.Advance(kFrame);
    ASSERT_TRUE(Landed(*bot));
    // Nothing else to loot around it (a gun would end its looting).
    const Vector3 feet = bot->transform().position();
    for (GameObject* o : host.FindGameObjectsWithTag("Item"))
        if (!o->transform().parent() && Math::Distance(o->transform().position(), feet) < 60.0f) host.Destroy(o);
    host.Advance(kFrame);
    for (const char* vest : {"items/VestLv1", "items/VestLv2"}) {
        GameObject* item = host.Instantiate(vest, feet + Vector3(vest[11] == '1' ? 1.0f : -1.0f, 0.3f, 0));
        ASSERT_NE(item, nullptr) << vest;
        ASSERT_TRUE(island.bed.server.manager->Spawn(item));
    }
    for (int i = 0; i < 20 * 60; ++i) host.Advance(kFrame);
    int swaps = 0;
    for (const auto& e : island.log.Entries()) swaps += e.text.find("Drop from slot Vest") != std::string::npos ? 1 : 0;
    EXPECT_LE(swaps, 1) << "the bot swapped vests over and over";
    std::vector<std::string> vests;
    if (auto* inv = dynamic_cast<CharacterInventory*>(bot->inventory.Get()))
        for (const ItemEntry& e : inv->Items)
            if (e && e->Item && e->Item->ItemName.rfind("Vest", 0) == 0) vests.push_back(e->Item->ItemName);
    EXPECT_EQ(vests, std::vector<std::string>{"Vest Lv.2"}) << "it wears the better vest";
}

}  // namespace
