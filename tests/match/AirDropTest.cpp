// Supply crates and treasure boxes on the real island, networked: a host and a remote player,
// the shipped plane, crate and box templates, real frames on the manual clock. A new zone area
// sends a supply plane; its crate falls under its parachute no faster than its cap at any frame
// rate, loses the parachute on landing (on every peer) and bursts into its items once, when a
// player comes close; a treasure box that is smashed leaves an item.

#include <cmath>

#include <gtest/gtest.h>

#include "MatchTestSupport.h"
#include "ai/AIManager.h"
#include "characters/CharacterSystem.h"
#include "characters/DamagePackage.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "items/ItemData.h"
#include "match/AirDrop.h"
#include "match/Airplane.h"
#include "match/BattleRoyaleGamePlay.h"
#include "match/TreasureBox.h"
#include "platform/math/Random.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/Rigidbody.h"
#include "support/LogCapture.h"
#include "support/NetTestBed.h"

namespace {

GameObject* ByNetId(World& world, NetworkId id) {
    for (NetworkIdentity* identity : world.FindObjectsOfType<NetworkIdentity>())
        if (identity->netId == id) return &identity->gameObject();
    return nullptr;
}

int ItemsNear(World& world, const Vector3& at, float radius) {
    int count = 0;
    for (ItemData* item : world.FindObjectsOfType<ItemData>()) {
        const Vector3 p = item->transform().position();
        if (std::hypot(p.x - at.x, p.z - at.z) <= radius) ++count;
    }
    return count;
}

class SupplyDrops : public ::testing::Test {
protected:
    NetTestBed bed{"NetworkManager", AddBootParts};
    NetTestBed::Peer* client = nullptr;
    ConnectionId clientConnection = 0;

    void SetUp() override {
        Random::InitState(5);
        bed.StartServer(true, "island");
        client = &bed.AddClient("island");
        for (const char* t : {"match/tests/SupplyDrop", "characters/Player", "vehicles/Airplane", "match/AirDrop",
                              "match/TreasureBox", "items/AssaultRifle", "items/SniperRifle", "items/Medkit",
                              "items/VestLv2", "items/HelmetLv2", "items/556mmAmmo", "items/762mmAmmo",
                              "items/LargeBackpack", "items/Pistol", "items/SMG", "items/Shotgun", "items/Bandage",
                              "items/Painkillers", "items/9mmAmmo", "items/12GaugeShells", "items/VestLv1",
                              "items/HelmetLv1", "items/SmallBackpack"})
            client->manager->spawnPrefabs.push_back({t});
        ASSERT_TRUE(bed.Pump([&] {
            auto ids = bed.server.manager->Connections();
            return ids.size() == 2 && bed.server.manager->IsReady(ids.back());
        }));
        clientConnection = bed.server.manager->Connections().back();
        // The boot scene's shared target lists.
        WorldScope scope(host());
        GameObject* lists = host().CreateObject("AIManager");
        auto* ai = lists->AddComponent<AIManager>();
        Korvo::aiManager().Set(ai, ai);
    }

    World& host() { return *bed.server.world; }

    CharacterSystem* AddPlayer(Vector3 at, std::int64_t owner, const char* user) {
        WorldScope scope(host());
        GameObject* o = host().Instantiate("characters/Player", at);
        auto* c = o->GetComponent<CharacterSystem>();
        c->NetID = static_cast<int>(owner == kLocalConnectionId ? 0 : owner);
        c->UserID = user;
        EXPECT_TRUE(bed.server.manager->Spawn(o, owner));
        return c;
    }
};

TEST_F(SupplyDrops, ANewAreaSendsACrateThatFallsCappedLandsAndBurstsOnceForTheFirstPlayerNear) {
    LogCapture log;
    {
        WorldScope scope(host());
        Korvo::gameManager()->BotNumber = 0;
        ASSERT_TRUE(bed.server.manager->Spawn(host().Instantiate("match/tests/SupplyDrop")));
    }
    CharacterSystem* hostPlayer = AddPlayer(Vector3(27, 6, 12), kLocalConnectionId, "host-user");
    CharacterSystem* ann = AddPlayer(Vector3(29, 6, 12), clientConnection, "ann");

    // The supply plane comes with the second area and lets its crate go near the drop point.
    AirDrop* crate = nullptr;
    ASSERT_TRUE(bed.Pump([&] {
        crate = host().FindObjectOfType<AirDrop>();
        return crate != nullptr;
    }, 2500)) << "a crate is dropped";
    Airplane* supply = nullptr;
    for (Airplane* plane : host().FindObjectsOfType<Airplane>())
        if (plane->DropSupply) supply = plane;
    ASSERT_NE(supply, nullptr);
    EXPECT_LT(std::hypot(crate->transform().position().x - supply->dropPos.x,
                         crate->transform().position().z - supply->dropPos.z),
              Airplane::kDropReach + 1.0f);
    EXPECT_EQ(crate->Dropper.Get(), &supply->gameObject());
    const NetworkId crateId = crate->netId();
    Rigidbody* body = crate->GetComponent<Rigidbody>();

    // Under the parachute the fall is capped, also when frames are long (five physics steps
    // each) or short.
    float fastest = 0;
    bed.Pump([&] {
        fastest = std::max(fastest, -body->velocity().y);
        return false;
    }, 200);
    EXPECT_TRUE(crate->ParachuteShown.Get());
    for (int i = 0; i < 20; ++i) {
        WorldScope scope(host());
        host().Advance(0.1f);
        fastest = std::max(fastest, -body->velocity().y);
    }
    EXPECT_LE(fastest, crate->MaxDescentSpeed + 0.05f);
    EXPECT_GT(fastest, crate->MaxDescentSpeed - 1.0f) << "it does fall";
    GameObject* crateHere = ByNetId(*client->world, crateId);
    ASSERT_NE(crateHere, nullptr);
    EXPECT_TRUE(crateHere->transform().Find("Parachute")->gameObject().activeSelf());

    // Landing: the parachute goes on both peers and the crate rests.
    ASSERT_TRUE(bed.Pump([&] { return !crate->ParachuteShown.Get(); }, 2500)) << "the crate lands";
    ASSERT_TRUE(bed.Pump([&] { return !crateHere->transform().Find("Parachute")->gameObject().activeSelf(); }, 100));
    bed.Pump({}, 100);
    const Vector3 landed = crate->transform().position();
    EXPECT_LT(Math::Magnitude(body->velocity()), 0.5f);
    EXPECT_LT(Math::Distance(crateHere->transform().position(), landed), 0.5f);
    EXPECT_FALSE(crate->unpackaged);

    // Two players come close in the same frame: one burst of three items, on both peers.
    const int before = ItemsNear(host(), landed, 3.0f);
    {
        WorldScope scope(host());
        hostPlayer->transform().SetPosition(landed + Vector3(1.5f, 0.5f, 0));
        ann->transform().SetPosition(landed + Vector3(-1.5f, 0.5f, 0));
    }
    ASSERT_TRUE(bed.Pump([&] { return crate->unpackaged; }, 50));
    bed.Pump({}, 50);
    EXPECT_EQ(ItemsNear(host(), landed, 3.0f), before + 3);
    EXPECT_TRUE(bed.Pump([&] { return ItemsNear(*client->world, landed, 3.0f) == before + 3; }, 100));
    EXPECT_NE(ByNetId(host(), crateId), nullptr) << "the opened crate stays";
    EXPECT_EQ(log.Count(LogKind::Error), 0) << (log.Entries().empty() ? "" : log.Entries().front().text);
}

TEST_F(SupplyDrops, ASmashedTreasureBoxLeavesAnItemOnTheGroundByItsDropRate) {
    struct Case {
        float dropRate;
        bool drops;
    };
    // Rate 1 always drops; rate 0 only on the one draw in a hundred (seeded here not to).
    for (const Case c : {Case{1.0f, true}, Case{0.0f, false}}) {
        SCOPED_TRACE(c.dropRate);
        Random::InitState(3);
        TreasureBox* box = nullptr;
        const Vector3 at(40.0f, 4.55f, 22.0f);
        {
            WorldScope scope(host());
            GameObject* o = host().Instantiate("match/TreasureBox", at);
            box = o->GetComponent<TreasureBox>();
            box->DropRate = c.dropRate;
            ASSERT_TRUE(bed.server.manager->Spawn(o));
        }
        Ref<GameObject> boxObject(&box->gameObject());
        bed.Pump({}, 10);
        const int before = ItemsNear(host(), at, 1.0f);
        DamagePackage hit;
        hit.Damage = 50;
        hit.ID = static_cast<int>(clientConnection);
        {
            WorldScope scope(host());
            host().SendMessage(box->gameObject(), "DirectDamage", hit);
        }
        bed.Pump({}, 20);
        EXPECT_EQ(box->HP.Get(), 0);
        EXPECT_EQ(ItemsNear(host(), at, 1.0f), before + (c.drops ? 1 : 0));
        if (c.drops) {
            for (ItemData* item : host().FindObjectsOfType<ItemData>())
                if (std::hypot(item->transform().position().x - at.x, item->transform().position().z - at.z) <= 1.0f) {
                    EXPECT_NEAR(item->transform().position().y, 4.15f + 0.1f, 0.3f) << "on the ground below the box";
                }
        }
        bed.Pump({}, 300);
        EXPECT_FALSE(boxObject) << "the smashed box goes";
    }
}

}  // namespace
