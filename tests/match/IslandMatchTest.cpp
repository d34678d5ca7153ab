// A battle royale on the real island, headless, on the manual clock: the shipped rules, the
// shipped player and five shipped opponents. The loot lies on every loot spot; the player
// takes a rifle and its ammunition with its own interaction ray, empties the magazine into
// the opponents, reloads through frames and fires again; the battle is not over while an
// opponent lives; the player is named the winner, credited with every kill, and the zone
// hurts nobody afterwards.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MatchTestSupport.h"
#include "characters/CharacterSystem.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "items/FPSWeaponEquipment.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "match/BattleRoyaleGamePlay.h"
#include "match/LootSpawner.h"
#include "net/PlayersManager.h"
#include "platform/math/Random.h"
#include "platform/physics/Physics.h"
#include "support/LogCapture.h"
#include "support/NetTestBed.h"

namespace {

constexpr float kFrame = 0.02f;

void IslandHost(World& world) {
    AddBootParts(world);
    GameObject* hud = world.CreateObject("HUD");
    world.DontDestroyOnLoad(hud);
    Korvo::Hud().Set(hud->AddComponent<RecordingHud>(), nullptr);
}

class IslandMatch : public ::testing::Test {
protected:
    NetTestBed bed{"NetworkManager", IslandHost};
    LogCapture log;

    World& host() { return *bed.server.world; }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) host().Advance(kFrame);
    }
    // Steps until `done`, at most `seconds` of game time; whether it held.
    bool FramesUntil(float seconds, const std::function<bool()>& done) {
        for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) {
            if (done()) return true;
            host().Advance(kFrame);
        }
        return done();
    }

    // The ground under `p` within a metre or so of the height of `p`, if any.
    static bool GroundNear(const Vector3& p, Vector3& ground) {
        RaycastHit hit;
        if (!Physics::Raycast(p + Vector3(0, 1.0f, 0), Vector3(0, -1, 0), hit, 2.0f)) return false;
        ground = hit.point;
        return true;
    }
    // Up to `count` standing places 5 to 8 m from `from`, on its level, each in clear view of
    // its chest height and at least 30° apart.
    static std::vector<Vector3> ClearPlacesAround(const Vector3& from, int count) {
        std::vector<Vector3> places;
        for (int degrees = 0; degrees < 360 && static_cast<int>(places.size()) < count; degrees += 30) {
            for (float distance : {6.0f, 8.0f, 5.0f}) {
                const float a = degrees * Math::Deg2Rad;
                Vector3 ground;
                if (!GroundNear(from + Vector3(std::sin(a) * distance, 0, std::cos(a) * distance), ground)) continue;
                if (std::abs(ground.y - from.y) > 0.3f) continue;
                const Vector3 eye = from + Vector3(0, 1.6f, 0);
                const Vector3 chest = ground + Vector3(0, 1.2f, 0);
                const Vector3 d = chest - eye;
                if (Physics::Raycast(eye, Math::Normalized(d), Math::Magnitude(d) + 0.5f)) continue;
                places.push_back(ground);
                break;
            }
        }
        return places;
    }
};

TEST_F(IslandMatch, OnePlayerAgainstFiveOpponentsWithTheLootOfTheIsland) {
    Random::InitState(5);
    bed.StartServer(true, "island");
    ASSERT_TRUE(bed.Pump([&] { return bed.server.manager->IsReady(kLocalConnectionId); }));
    WorldScope scope(host());
    ItemManager* items = Korvo::itemManager().Get();
    GameManager* game = Korvo::gameManager().Get();
    ASSERT_TRUE(items && game);
    game->PlayerNetID = 0;
    game->BotNumber = 0;  // the five opponents below are placed by hand, not by the island's spawner
    auto* hud = host().FindObjectOfType<RecordingHud>();

    // The shipped rules, with a short zone schedule: after two seconds the ring closes on a
    // 5 m circle somewhere on the island, so the zone's damage shows within the test.
    GameObject* rulesObject = host().Instantiate("match/BattleRoyale");
    ASSERT_NE(rulesObject, nullptr);
    auto* rules = rulesObject->GetComponent<BattleRoyaleGamePlay>();
    rules->DeadAreas = {{1, 1, 900, 0, false}, {1, 2, 5, 1, false}, {600, 10, 5, 1, false}};
    rules->AirplaneObject = {};  // the fight on the ground: no drop flight (its own test flies it)
    ASSERT_TRUE(bed.server.manager->Spawn(rulesObject));
    auto* loot = rulesObject->GetComponentInChildren<LootSpawner>(true);
    ASSERT_NE(loot, nullptr);
    Frames(2);
    ASSERT_TRUE(loot->HasSpawned());

    // Loot on every loot spot.
    std::vector<ItemData*> pickups;
    for (const Ref<GameObject>& p : loot->Pickups())
        if (p) pickups.push_back(p->GetComponent<ItemData>());
    for (GameObject* marker : host().FindGameObjectsWithTag("LootSpot")) {
        const Vector3 at = marker->transform().position();
        EXPECT_TRUE(std::any_of(pickups.begin(), pickups.end(), [&](ItemData* item) {
            const Vector3 p = item->transform().position();
            return std::hypot(p.x - at.x, p.z - at.z) <= loot->ScatterRadius + 0.01f;
        })) << marker->name();
    }

    // A rifle with its ammunition beside it, in a place with room for the opponents.
    ItemData* rifleItem = items->GetItemDataByTemplate("items/AssaultRifle");
    ItemData* ammoItem = items->GetItemDataByTemplate("items/556mmAmmo");
    ASSERT_TRUE(rifleItem && ammoItem);
    ItemData* rifle = nullptr;
    ItemData* ammo = nullptr;
    Vector3 stand{0};
    std::vector<Vector3> opponentsAt;
    for (ItemData* candidate : pickups) {
        if (candidate->ItemIndex != rifleItem->ItemIndex) continue;
        ItemData* beside = nullptr;
        for (ItemData* other : pickups)
            if (other->ItemIndex == ammoItem->ItemIndex &&
                Math::Distance(other->transform().position(), candidate->transform().position()) < 2.1f)
                beside = other;
        Vector3 ground;
        if (!beside || !GroundNear(candidate->transform().position() + Vector3(1.2f, 0, 0), ground)) continue;
        std::vector<Vector3> places = ClearPlacesAround(ground, 5);
        if (places.size() < 5) continue;
        rifle = candidate;
        ammo = beside;
        stand = ground;
        opponentsAt = places;
        break;
    }
    ASSERT_NE(rifle, nullptr) << "no rifle lies where five opponents can stand in view";

    // The player beside the rifle and five opponents around; registered as the connector
    // registers a player.
    GameObject* playerObject = host().Instantiate("characters/Player", stand);
    ASSERT_NE(playerObject, nullptr);
    auto* player = playerObject->GetComponent<CharacterSystem>();
    player->NetID = 0;
    ASSERT_TRUE(bed.server.manager->Spawn(playerObject, kLocalConnectionId));
    std::vector<Ref<CharacterSystem>> opponents;  // destroyed a while after death
    for (const Vector3& at : opponentsAt) {
        GameObject* o = host().Instantiate("characters/HumanOpponent", at);
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->tag(), "Enemy");
        ASSERT_TRUE(bed.server.manager->Spawn(o));
        opponents.emplace_back(o->GetComponent<CharacterSystem>());
    }
    rules->playersManager->UpdatePlayerInfo(0, 0, 0, "Solo", "", "", true);
    auto* inventory = playerObject->GetComponent<CharacterInventory>();
    ASSERT_TRUE(FramesUntil(1.0f, [&] { return inventory->IsReady; }));

    // The countdown, the launch; six alive, and the battle goes on while the zone closes.
    ASSERT_TRUE(FramesUntil(12.0f, [&] { return rules->IsBattleStart.Get(); }));
    Frames(2);
    EXPECT_EQ(rules->PlayersAliveMax.Get(), 6u);
    EXPECT_EQ(rules->PlayersAlive.Get(), 6u);
    ASSERT_TRUE(FramesUntil(8.0f, [&] { return player->HP.Get() < 100; })) << "the zone hurts outside the ring";
    EXPECT_FALSE(rules->IsBattleEnded);
    EXPECT_TRUE(hud->panels.empty()) << "nobody has won against living opponents";

    // The rifle and the ammunition, through the character's own interaction ray.
    auto takeWithRay = [&](ItemData* pickup, ItemData* kind) {
        const int before = inventory->GetItemNum(kind);
        const Vector3 eye = player->EyePoint();
        player->Interactive(eye, Math::Normalized(pickup->transform().position() - eye));
        return FramesUntil(0.5f, [&] { return inventory->GetItemNum(kind) > before; });
    };
    ASSERT_TRUE(takeWithRay(rifle, rifleItem));
    ASSERT_TRUE(takeWithRay(ammo, ammoItem));
    const int rounds = inventory->GetItemNum(ammoItem);
    ASSERT_GE(rounds, 30);

    // Into the hands, as the inventory screen does.
    ItemEntry rifleEntry = inventory->GetItemCollectorByItemIndex(rifleItem->ItemIndex);
    ASSERT_TRUE(rifleEntry);
    if (!rifleEntry->InUse) inventory->ToggleUseEquipped(rifleEntry);
    Frames(2);
    auto* gun = dynamic_cast<FPSWeaponEquipment*>(inventory->FPSEquipment.Get());
    ASSERT_TRUE(gun && gun->ItemIndex == rifleItem->ItemIndex);
    ASSERT_EQ(gun->Ammo, gun->AmmoMax);
    GameObject* pointer = gun->Pointer.Get() ? gun->Pointer.Get() : inventory->Pointer.Get();
    ASSERT_NE(pointer, nullptr);

    // The controller's work each frame: face the nearest living opponent's chest and hold
    // the trigger. Watch the battle's end against the opponents' lives.
    bool endedEarly = false;
    auto alive = [&] {
        return static_cast<int>(std::count_if(opponents.begin(), opponents.end(), [](const Ref<CharacterSystem>& c) {
            return c && c->IsAlive && c->HP.Get() > 0;
        }));
    };
    auto aimAndFire = [&] {
        CharacterSystem* target = nullptr;
        for (const Ref<CharacterSystem>& c : opponents)
            if (c && c->IsAlive && c->HP.Get() > 0) target = c.Get();
        if (!target) return;
        const Vector3 d = target->transform().position() + Vector3(0, 1.2f, 0) - pointer->transform().position();
        player->transform().SetEulerAngles(Vector3(0, std::atan2(d.x, d.z) * Math::Rad2Deg, 0));
        const float pitch = -std::atan2(d.y, std::hypot(d.x, d.z)) * Math::Rad2Deg;
        pointer->transform().SetLocalEulerAngles(Vector3(pitch, 0, 0));
        gun->Trigger();
    };
    auto fightFrame = [&] {
        aimAndFire();
        host().Advance(kFrame);
        if (rules->IsBattleEnded && alive() > 0) endedEarly = true;
    };

    // Empty the magazine.
    const int hpBeforeFight = player->HP.Get();
    for (int frame = 0; frame < 300 && gun->Ammo > 0 && alive() > 0; ++frame) fightFrame();
    const int killedByFirstMagazine = 5 - alive();
    if (alive() > 0) {
        ASSERT_EQ(gun->Ammo, 0) << "the first magazine is spent";
    } else {
        // Every opponent fell: empty the rest into the air.
        pointer->transform().SetLocalEulerAngles(Vector3(-60, 0, 0));
        for (int frame = 0; frame < 300 && gun->Ammo > 0; ++frame) {
            gun->Trigger();
            host().Advance(kFrame);
        }
        ASSERT_EQ(gun->Ammo, 0);
    }
    gun->OnTriggerRelease();

    // The reload runs on the clock alone.
    ASSERT_TRUE(FramesUntil(0.2f, [&] { return gun->reloading; })) << "an empty magazine starts its reload";
    ASSERT_TRUE(FramesUntil(gun->ReloadTime + 0.5f, [&] { return !gun->reloading; }));
    EXPECT_EQ(gun->Ammo, gun->AmmoMax);
    EXPECT_EQ(inventory->GetItemNum(ammoItem), rounds - gun->AmmoMax);

    // Fire again, until the last opponent falls (within the rounds left).
    const int loaded = gun->Ammo;
    for (int frame = 0; frame < 1500 && alive() > 0; ++frame) fightFrame();
    if (killedByFirstMagazine < 5) {
        EXPECT_LT(gun->Ammo + inventory->GetItemNum(ammoItem), loaded + rounds - gun->AmmoMax) << "fired again";
    } else {
        gun->Trigger();
        Frames(1);
        EXPECT_LT(gun->Ammo, loaded) << "fired again";
    }
    ASSERT_EQ(alive(), 0) << "the rifle downs every opponent";
    Frames(2);

    // The winner, its kills, and the end.
    EXPECT_FALSE(endedEarly) << "the battle ended while an opponent lived";
    EXPECT_TRUE(rules->IsBattleEnded);
    EXPECT_EQ(rules->PlayersAlive.Get(), 1u);
    EXPECT_EQ(hud->panels, (std::vector<std::string>{"Win"}));
    EXPECT_EQ(rules->EndgameRanked, 1);
    EXPECT_EQ(rules->playersManager->GetPlayerData(0).Score, 5) << "every kill is the player's";
    EXPECT_LE(player->HP.Get(), hpBeforeFight);

    // The zone stops: the winner stands outside the ring and loses nothing more.
    ASSERT_NE(rules->lastDeadArea.Get(), nullptr);
    const Vector3 ring = rules->lastDeadArea->transform().position();
    ASSERT_GT(std::hypot(stand.x - ring.x, stand.z - ring.z), rules->lastDeadArea->transform().localScale().x * 0.5f);
    const std::uint8_t hp = player->HP.Get();
    ASSERT_GT(hp, 0);
    Frames(static_cast<int>(3.0f / kFrame));
    EXPECT_EQ(player->HP.Get(), hp);
    EXPECT_EQ(hud->panels, (std::vector<std::string>{"Win"}));
}

}  // namespace
