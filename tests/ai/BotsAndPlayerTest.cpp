// One player among twenty bots on the real island, headless, on the manual clock: the
// shipped rules on the ground (the ring stays open), the island's spawner adding the bots at
// the launch, and, once the bots have armed themselves, the shipped player coming in near
// them with a rifle, aiming at the nearest bot it sees and holding the trigger (a
// controller's work). Every bot shot is
// watched with the range to its target and whether the target's hit points fell right after
// (the damage that reached it); the registry shows the player's kills.
//
// What a player meets: the bots find it and shoot at it; they miss, more often the further
// the target; and the player can kill them, credited in the registry.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "BotTestBed.h"
#include "ai/AICharacterShooterNav.h"
#include "ai/AIManager.h"
#include "characters/CharacterSystem.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "items/FPSWeaponEquipment.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "match/BattleRoyaleGamePlay.h"
#include "net/PlayersManager.h"
#include "platform/math/Random.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavigationWorld.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "support/LogCapture.h"
#include "support/NetTestBed.h"

namespace {

constexpr float kFrame = 0.02f;
constexpr int kPlayerId = 0;

bool Living(const CharacterSystem* c) { return c && c->IsAlive && c->HP.Get() > 0; }

FPSWeaponEquipment* HeldGun(CharacterSystem& c) {
    auto* inv = dynamic_cast<CharacterInventory*>(c.inventory.Get());
    return inv ? dynamic_cast<FPSWeaponEquipment*>(inv->FPSEquipment.Get()) : nullptr;
}

// One bot shot: who at whom, how far, and when (in frames).
struct Shot {
    CharacterSystem* shooter;
    CharacterSystem* target;
    float range;
    int frame;
    std::uint8_t targetHP;
};

TEST(BotsAndPlayer, BotsFindShootAndMissThePlayerWhoCanKillThem) {
    BotIsland island{21};
    NetTestBed& bed = island.bed;
    World& host = island.host;
    ASSERT_TRUE(bed.Pump([&] { return bed.server.manager->IsReady(kLocalConnectionId); }));
    GameManager* game = Korvo::gameManager().Get();
    ItemManager* items = Korvo::itemManager().Get();
    ASSERT_TRUE(game && items);
    game->PlayerNetID = kPlayerId;
    game->BotNumber = 20;
    game->BotMax = 20;

    // On the ground: the bots start in their spawn areas.
    GameObject* rulesObject = OpenGroundRules(host);
    ASSERT_NE(rulesObject, nullptr);
    auto* rules = rulesObject->GetComponent<BattleRoyaleGamePlay>();
    ASSERT_TRUE(bed.server.manager->Spawn(rulesObject));
    rules->playersManager->UpdatePlayerInfo(kPlayerId, 0, 0, "Solo", "", "", true);
    auto frames = [&](float seconds, const std::function<bool()>& done) {
        for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) {
            if (done()) return true;
            host.Advance(kFrame);
        }
        return done();
    };
    ASSERT_TRUE(frames(5.0f, [&] { return rules->IsBattleStart.Get(); }));
    host.Advance(kFrame);
    std::vector<Ref<CharacterSystem>> bots;
    for (AICharacterShooterNav* ai : host.FindObjectsOfType<AICharacterShooterNav>())
        bots.emplace_back(ai->GetComponent<CharacterSystem>());
    ASSERT_EQ(bots.size(), 20u);

    // Once most bots hold guns (looted or from their kits), the player comes in 20 to 35 m
    // from the armed bot with the most armed bots around it, in its sight (only characters
    // may stand in the way).
    auto armed = [&](const Ref<CharacterSystem>& b) { return Living(b.Get()) && HeldGun(*b) != nullptr; };
    ASSERT_TRUE(frames(60.0f, [&] { return std::count_if(bots.begin(), bots.end(), armed) >= 10; }))
        << "bots arm themselves";
    std::vector<std::pair<int, CharacterSystem*>> anchors;
    for (const Ref<CharacterSystem>& b : bots) {
        if (!armed(b)) continue;
        const int n = static_cast<int>(std::count_if(bots.begin(), bots.end(), [&](const Ref<CharacterSystem>& o) {
            return armed(o) && Math::Distance(o->transform().position(), b->transform().position()) < 80.0f;
        }));
        anchors.emplace_back(-n, b.Get());
    }
    std::sort(anchors.begin(), anchors.end());
    NavMesh& mesh = NavigationWorld::Of(host).Mesh();
    auto open = [](const Vector3& a, const Vector3& b) {
        RaycastHit hit;
        if (!Physics::Raycast(a, Math::Normalized(b - a), hit, Math::Distance(a, b))) return true;
        return hit.collider && hit.collider->transform().root().gameObject().GetComponent<CharacterSystem>() != nullptr;
    };
    Vector3 stand{0};
    bool placed = false;
    for (const auto& [count, anchor] : anchors) {
        const Vector3 centre = anchor->transform().position();
        for (float r : {25.0f, 20.0f, 30.0f, 35.0f}) {
            for (int degrees = 0; degrees < 360 && !placed; degrees += 20) {
                const Vector3 at = centre + Vector3(std::sin(degrees * Math::Deg2Rad) * r, 0, std::cos(degrees * Math::Deg2Rad) * r);
                Vector3 on;
                if (!mesh.NearestPoint(at, {0.5f, 15.0f, 0.5f}, on)) continue;
                RaycastHit ground;
                if (!Physics::Raycast(on + Vector3(0, 1.0f, 0), Vector3(0, -1, 0), ground, 2.0f)) continue;
                if (!open(ground.point + Vector3(0, 1.6f, 0), centre + Vector3(0, 1.2f, 0))) continue;
                stand = ground.point;
                placed = true;
            }
            if (placed) break;
        }
        if (placed) break;
    }
    ASSERT_TRUE(placed) << "no open ground in sight of an armed bot";

    GameObject* playerObject = host.Instantiate("characters/Player", stand);
    ASSERT_NE(playerObject, nullptr);
    auto* player = playerObject->GetComponent<CharacterSystem>();
    const Ref<CharacterSystem> playerAlive(player);  // the body goes a few seconds after death
    player->NetID = kPlayerId;
    ASSERT_TRUE(bed.server.manager->Spawn(playerObject, kLocalConnectionId));
    auto* inventory = playerObject->GetComponent<CharacterInventory>();
    ASSERT_TRUE(frames(1.0f, [&] { return inventory->IsReady; }));
    inventory->AddItemByItemData(items->GetItemDataByTemplate("items/556mmAmmo"), 240, -1, -1);
    ItemEntry rifle = inventory->AddItemByItemData(items->GetItemDataByTemplate("items/AssaultRifle"), 1, -1, -1);
    ASSERT_TRUE(rifle);
    if (!rifle->InUse) inventory->ToggleUseEquipped(rifle);
    FPSWeaponEquipment* gun = nullptr;
    ASSERT_TRUE(frames(1.0f, [&] { return (gun = HeldGun(*player)) != nullptr; }));
    GameObject* pointer = gun->Pointer.Get() ? gun->Pointer.Get() : inventory->Pointer.Get();
    ASSERT_NE(pointer, nullptr);

    // The player's controller: it holds still until bots have fired at it a few times, then
    // fires back at the nearest bot in sight within its rifle's range.
    bool firesBack = false;
    auto playerFrame = [&] {
        if (!firesBack) return;
        CharacterSystem* target = nullptr;
        float best = gun->Distance;
        for (const Ref<CharacterSystem>& b : bots) {
            if (!Living(b.Get())) continue;
            const float d = Math::Distance(b->transform().position(), player->transform().position());
            if (d < best && Sees(pointer->transform().position(), b->gameObject(), 1.2f)) {
                best = d;
                target = b.Get();
            }
        }
        if (!target) {
            gun->OnTriggerRelease();
            return;
        }
        const Vector3 d = target->transform().position() + Vector3(0, 1.2f, 0) - pointer->transform().position();
        player->transform().SetEulerAngles(Vector3(0, std::atan2(d.x, d.z) * Math::Rad2Deg, 0));
        pointer->transform().SetLocalEulerAngles(Vector3(-std::atan2(d.y, std::hypot(d.x, d.z)) * Math::Rad2Deg, 0, 0));
        gun->Trigger();
    };

    // The watch: every bot shot, and every frame's hit points.
    std::vector<Shot> shots;
    std::map<CharacterSystem*, double> lastShotTime;
    std::map<CharacterSystem*, std::vector<std::uint8_t>> hp;  // per frame, from the player's arrival
    std::vector<Ref<CharacterSystem>> everyone(bots);
    everyone.emplace_back(player);
    bool found = false;
    std::set<CharacterSystem*> downedByPlayer;  // bodies go 5 s after death: noted when seen
    int frame = 0;
    int shotsAtPlayer = 0;
    for (; frame < static_cast<int>(150.0f / kFrame); ++frame) {
        if (playerAlive) {
            // It fires back once shot at a few times, or when hurt badly.
            firesBack = firesBack || shotsAtPlayer >= 6 || player->HP.Get() < 20;
            if (Living(player)) playerFrame();
        } else if (shots.size() > 300) {
            break;  // the player died and its body is gone: the bots' own fight was watched on
        }
        host.Advance(kFrame);
        for (const Ref<CharacterSystem>& c : everyone)
            if (c) hp[c.Get()].push_back(Living(c.Get()) ? c->HP.Get() : 0);
        for (const Ref<CharacterSystem>& b : bots) {
            if (b && !Living(b.Get()) && b->LastHitByID.Get() == kPlayerId) downedByPlayer.insert(b.Get());
            if (!Living(b.Get())) continue;
            auto* ai = b->GetComponent<AICharacterShooterNav>();
            auto* target = ai && ai->ObjectTarget ? ai->ObjectTarget->GetComponent<CharacterSystem>() : nullptr;
            found = found || target == player;
            FPSWeaponEquipment* botGun = HeldGun(*b);
            if (!botGun) continue;
            auto [at, fresh] = lastShotTime.try_emplace(b.Get(), botGun->timeTemp);
            if (fresh || botGun->timeTemp == at->second || !ai->isShooting) continue;
            at->second = botGun->timeTemp;
            shotsAtPlayer += target == player ? 1 : 0;
            if (target && Living(target))
                shots.push_back({b.Get(), target, Math::Distance(b->transform().position(), target->transform().position()),
                                 frame, hp[target].size() >= 2 ? hp[target][hp[target].size() - 2] : target->HP.Get()});
        }
        // Enough seen: the fight at large, a few shots at the player, and the player's kill.
        if (found && shots.size() > 300 && shotsAtPlayer >= 8 && !downedByPlayer.empty()) break;
    }

    // A shot hit when its target lost hit points within two frames and no other bot fired at
    // the same target around it; a loss with several shooters is nobody's.
    struct Tally {
        int shots = 0, hits = 0;
    };
    std::vector<std::pair<float, bool>> judged;
    Tally atPlayer;
    int playerMisses = 0;  // shots at the player after which it lost nothing: misses, whoever else fired
    for (const Shot& s : shots) {
        const auto& h = hp[s.target];
        const int last = std::min(static_cast<int>(h.size()) - 1, s.frame + 2);
        const bool lost = last >= 0 && h[static_cast<size_t>(last)] < s.targetHP;
        const bool crowded = std::any_of(shots.begin(), shots.end(), [&](const Shot& o) {
            return &o != &s && o.target == s.target && std::abs(o.frame - s.frame) <= 2;
        });
        if (s.target == player && !lost) ++playerMisses;
        if (lost && crowded) continue;
        judged.emplace_back(s.range, lost);
        if (s.target == player) {
            ++atPlayer.shots;
            atPlayer.hits += lost ? 1 : 0;
        }
    }
    EXPECT_TRUE(found) << "a bot took the player as its target";
    EXPECT_GE(shotsAtPlayer, 3) << "bots shot at the player";
    EXPECT_GE(playerMisses, 1) << "and missed it";

    // Nearer and further half of all the bots' shots: the further half hits less.
    ASSERT_GE(judged.size(), 60u) << "bots fight";
    std::sort(judged.begin(), judged.end());
    const size_t half = judged.size() / 2;
    Tally near, far;
    for (size_t i = 0; i < judged.size(); ++i) {
        Tally& t = i < half ? near : far;
        ++t.shots;
        t.hits += judged[i].second ? 1 : 0;
    }
    const float nearRatio = static_cast<float>(near.hits) / near.shots, farRatio = static_cast<float>(far.hits) / far.shots;
    EXPECT_LT(nearRatio, 1.0f);
    EXPECT_GT(nearRatio, 0.0f) << "bots hit what they aim at up close";
    EXPECT_LT(farRatio, nearRatio) << "the further, the more misses";

    // The player's kills: the bots it downed name it, and the registry counts them.
    const int killedByPlayer = static_cast<int>(downedByPlayer.size());
    EXPECT_GE(killedByPlayer, 1) << "the player can kill bots";
    EXPECT_EQ(rules->playersManager->GetPlayerData(kPlayerId).Score, killedByPlayer);
    std::printf("%d bot shots judged: %.2f hit up to %.0f m, %.2f beyond; %d at the player (%d hit); player killed %d, %s\n",
                static_cast<int>(judged.size()), nearRatio, judged[half].first, farRatio, atPlayer.shots, atPlayer.hits,
                killedByPlayer, playerAlive && Living(player) ? "alive" : "dead");
}

}  // namespace
