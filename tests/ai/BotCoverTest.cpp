// A bot shot at in the open on the real island takes cover: a shipped bot stands in view of a
// shooter 20-odd metres away beside a village; the shooter (the shipped player, its rifle in
// its hands) fires until it hits, then holds fire. Within a few seconds of the manual clock the
// bot stands where the shooter cannot see it. The armed hard rifleman holds fire there and
// after its cover time comes back for the shooter; the easy scout, unarmed (its kit not yet
// come, nothing looted), always runs, however seldom its kind takes cover when armed.

#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "BotTestBed.h"
#include "ai/AICharacterShooterNav.h"
#include "ai/AIItemStarter.h"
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

bool GroundNear(const Vector3& p, Vector3& ground) {
    RaycastHit hit;
    if (!Physics::Raycast(p + Vector3(0, 3.0f, 0), Vector3(0, -1, 0), hit, 6.0f)) return false;
    ground = hit.point;
    return true;
}

// A free line between two points (nothing in between).
bool Clear(const Vector3& a, const Vector3& b) {
    const Vector3 d = b - a;
    return !Physics::Raycast(a, Math::Normalized(d), Math::Magnitude(d));
}

struct CoverCase {
    const char* bot;
    bool armed;  // its starter kit arrives at once; else never, and it loots nothing
};

class BotCover : public ::testing::TestWithParam<CoverCase> {};

TEST_P(BotCover, ABotShotAtInTheOpenHidesFromTheShooter) {
    const CoverCase param = GetParam();
    BotIsland island{3};
    NetTestBed& bed = island.bed;
    World& host = island.host;
    ASSERT_TRUE(bed.Pump([&] { return bed.server.manager->IsReady(kLocalConnectionId); }));
    NavMesh& mesh = NavigationWorld::Of(host).Mesh();
    ASSERT_TRUE(mesh.Valid());
    GameManager* game = Korvo::gameManager().Get();
    ASSERT_TRUE(game);
    game->PlayerNetID = 0;
    game->BotNumber = 0;  // the one bot below is placed by hand
    // The shipped rules on the ground (no drop flight), with a ring that stays open: shots
    // hurt once the battle has started.
    GameObject* rulesObject = OpenGroundRules(host);
    ASSERT_NE(rulesObject, nullptr);
    auto* rules = rulesObject->GetComponent<BattleRoyaleGamePlay>();
    ASSERT_TRUE(bed.server.manager->Spawn(rulesObject));

    // An open place 8 m out from a village's loot spot, with a shooter's place 22 m further
    // out in clear view of it, both on level ground on the mesh.
    Vector3 botAt{0}, shooterAt{0};
    bool found = false;
    for (GameObject* marker : host.FindGameObjectsWithTag("LootSpot")) {
        const Vector3 m = marker->transform().position();
        for (int degrees = 0; degrees < 360 && !found; degrees += 20) {
            const Vector3 out(std::sin(degrees * Math::Deg2Rad), 0, std::cos(degrees * Math::Deg2Rad));
            Vector3 b, s, onMesh;
            if (!GroundNear(m + out * 8.0f, b) || !GroundNear(m + out * 30.0f, s)) continue;
            if (std::abs(b.y - s.y) > 1.5f || b.y < 1.0f) continue;
            if (!mesh.NearestPoint(b, {0.3f, 0.5f, 0.3f}, onMesh) || !mesh.NearestPoint(s, {0.3f, 0.5f, 0.3f}, onMesh)) continue;
            const Vector3 eye = s + Vector3(0, 1.6f, 0);
            if (!Clear(eye, b + Vector3(0, 1.5f, 0)) || !Clear(eye, b + Vector3(0, 0.8f, 0))) continue;
            // Open all round the bot's place for a few metres: it has to move to hide.
            bool open = true;
            for (int k = 0; k < 8 && open; ++k) {
                const float a = k * 45.0f * Math::Deg2Rad;
                open = Clear(eye, b + Vector3(std::sin(a) * 1.5f, 1.5f, std::cos(a) * 1.5f));
            }
            if (!open) continue;
            botAt = b;
            shooterAt = s;
            found = true;
        }
        if (found) break;
    }
    ASSERT_TRUE(found) << "no open place beside a village";

    // The bot, armed at once by its own starter kit, or left unarmed.
    GameObject* botObject = host.Instantiate(param.bot, botAt);
    ASSERT_NE(botObject, nullptr);
    botObject->GetComponent<AIItemStarter>()->TimeWait = param.armed ? 0.1f : 1e6f;
    if (!param.armed) botObject->GetComponent<AICharacterShooterNav>()->LootRange = 0.0f;
    ASSERT_TRUE(bed.server.manager->Spawn(botObject));
    auto* bot = botObject->GetComponent<CharacterSystem>();
    auto* ai = botObject->GetComponent<AICharacterShooterNav>();
    ASSERT_TRUE(bot && ai);

    // The shooter, facing the bot, a rifle with its ammunition in its hands.
    GameObject* shooterObject = host.Instantiate("characters/Player", shooterAt);
    ASSERT_NE(shooterObject, nullptr);
    auto* shooter = shooterObject->GetComponent<CharacterSystem>();
    shooter->NetID = 0;
    ASSERT_TRUE(bed.server.manager->Spawn(shooterObject, kLocalConnectionId));
    auto* inventory = shooterObject->GetComponent<CharacterInventory>();
    ItemManager* items = Korvo::itemManager().Get();
    ItemData* rifleItem = items->GetItemDataByTemplate("items/AssaultRifle");
    ItemData* ammoItem = items->GetItemDataByTemplate("items/556mmAmmo");
    ASSERT_TRUE(rifleItem && ammoItem);
    auto frames = [&](float seconds, const std::function<bool()>& done) {
        for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) {
            if (done()) return true;
            host.Advance(kFrame);
        }
        return done();
    };
    ASSERT_TRUE(frames(1.0f, [&] { return inventory->IsReady; }));
    inventory->AddItemByItemData(ammoItem, 120, -1, -1);
    ItemEntry rifleEntry = inventory->AddItemByItemData(rifleItem, 1, -1, -1);
    ASSERT_TRUE(rifleEntry);
    if (!rifleEntry->InUse) inventory->ToggleUseEquipped(rifleEntry);
    FPSWeaponEquipment* gun = nullptr;
    ASSERT_TRUE(frames(1.0f, [&] { return (gun = dynamic_cast<FPSWeaponEquipment*>(inventory->FPSEquipment.Get())); }));
    GameObject* pointer = gun->Pointer.Get() ? gun->Pointer.Get() : inventory->Pointer.Get();
    ASSERT_NE(pointer, nullptr);
    auto botGun = [&] {
        auto* inv = dynamic_cast<CharacterInventory*>(bot->inventory.Get());
        return inv ? dynamic_cast<FPSWeaponEquipment*>(inv->FPSEquipment.Get()) : nullptr;
    };
    rules->playersManager->UpdatePlayerInfo(0, 0, 0, "Shooter", "", "", true);
    ASSERT_TRUE(frames(5.0f, [&] { return rules->IsBattleStart.Get(); }));
    if (param.armed)
        ASSERT_TRUE(frames(2.0f, [&] { return botGun() != nullptr; })) << "the starter kit's rifle is in the bot's hands";
    else
        ASSERT_FALSE(frames(2.0f, [&] { return botGun() != nullptr; })) << "the bot stays unarmed";

    // Fire at the bot's chest until a round hits, then hold fire.
    auto aim = [&] {
        const Vector3 d = bot->transform().position() + Vector3(0, 1.2f, 0) - pointer->transform().position();
        shooter->transform().SetEulerAngles(Vector3(0, std::atan2(d.x, d.z) * Math::Rad2Deg, 0));
        pointer->transform().SetLocalEulerAngles(Vector3(-std::atan2(d.y, std::hypot(d.x, d.z)) * Math::Rad2Deg, 0, 0));
    };
    const int hpBefore = bot->HP.Get();
    ASSERT_TRUE(Sees(pointer->transform().position(), *botObject, 1.2f)) << "the bot starts in the open";
    ASSERT_TRUE(frames(3.0f, [&] {
        if (bot->HP.Get() < hpBefore) return true;
        aim();
        gun->Trigger();
        return false;
    })) << "the shooter hits the bot";
    gun->OnTriggerRelease();
    ASSERT_GT(bot->HP.Get(), 0);

    // Into cover: a place the shooter cannot see, reached within a few seconds.
    const double hit = host.time();
    ASSERT_TRUE(frames(1.0f, [&] { return ai->InCover(); })) << "a hit sends the bot into cover";
    EXPECT_EQ(ai->Threat(), shooterObject) << "the shooter is found back along the shot";
    ASSERT_TRUE(frames(6.0f, [&] {
        const Vector3 eye = pointer->transform().position();
        return !Sees(eye, *botObject, 1.5f) && !Sees(eye, *botObject, 1.0f) &&
               Math::Distance(bot->transform().position(), ai->CoverPoint()) < 1.2f;
    })) << "the bot reaches a place out of the shooter's sight";
    const double hidden = host.time();
    EXPECT_LT(hidden - hit, 6.0);
    EXPECT_GT(Math::Distance(bot->transform().position(), botAt), 1.0f);
    EXPECT_GT(bot->HP.Get(), 0);
    EXPECT_FALSE(ai->isShooting) << "it holds fire in cover";
    if (!param.armed) {
        // Nothing to fight with: no target taken, no shot fired, and on with its day.
        ASSERT_TRUE(frames(ai->CoverTime + 2.0f, [&] { return !ai->InCover(); }));
        EXPECT_EQ(ai->ObjectTarget.Get(), nullptr);
        EXPECT_EQ(botGun(), nullptr);
        return;
    }

    // Then back to the fight: the shooter is its target and it leaves cover.
    ASSERT_TRUE(frames(ai->CoverTime + 2.0f, [&] { return !ai->InCover(); }));
    EXPECT_GE(host.time() - hidden, ai->CoverTime - 0.5);
    EXPECT_EQ(ai->ObjectTarget.Get(), shooterObject);
    std::printf("hit at %.1f s, hidden %.1f s later %.1f m from where it stood\n", hit, hidden - hit,
                Math::Distance(bot->transform().position(), botAt));
}

INSTANTIATE_TEST_SUITE_P(ArmedAndUnarmed, BotCover,
                         ::testing::Values(CoverCase{"ai/BotHardRifleman", true}, CoverCase{"ai/BotEasyScout", false}),
                         [](const ::testing::TestParamInfo<CoverCase>& info) {
                             return info.param.armed ? std::string("ArmedHardRifleman") : std::string("UnarmedEasyScout");
                         });

}  // namespace
