// Loot on the map: the island's table read against the shipped catalogue, the shipped
// battle-royale rules laying it on every loot spot of the real island for a host and a
// remote client, and a table with faults that still lays what it can.

#include <cmath>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "MatchTestSupport.h"

#include "core/GameManager.h"
#include "core/Korvo.h"
#include "items/EquipType.h"
#include "items/FPSWeaponEquipment.h"
#include "items/ItemData.h"
#include "items/ItemEquipment.h"
#include "items/ItemManager.h"
#include "match/BattleRoyaleGamePlay.h"
#include "match/LootSpawner.h"
#include "match/LootSpot.h"
#include "platform/math/Random.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/scene/TemplateLibrary.h"
#include "support/LogCapture.h"
#include "support/NetTestBed.h"

namespace {

// Returns the first zone whose name matches exactly, or null when the table has none, so callers
// check the result before using it. The pointer goes into spawner.Zones and holds only while that
// list is unchanged.
const LootZone* FindZone(const LootSpawner& spawner, const std::string& name) {
    for (const LootZone& zone : spawner.Zones)
        if (zone.Zone == name) return &zone;
    return nullptr;
}

// An entry with no modes is drawn in every mode; otherwise the mode must be listed, so {Sandbox}
// gives false for BattleRoyale.
bool UsedIn(const LootEntry& entry, LevelType mode) {
    return entry.Modes.empty() || std::find(entry.Modes.begin(), entry.Modes.end(), mode) != entry.Modes.end();
}

// Live pickups of a world (the catalogue's own copies are hidden and not found).
std::vector<ItemData*> Pickups(World& world) {
    // Each call searches the world afresh, so the list can grow between two calls with frames in
    // between. Tagged objects without an ItemData are left out.
    std::vector<ItemData*> out;
    for (GameObject* o : world.FindGameObjectsWithTag("Item"))
        if (auto* item = o->GetComponent<ItemData>()) out.push_back(item);
    return out;
}

// Distance on the ground plane with height ignored: (0, 5, 0) and (3, 0, 4) are 5 apart.
float Horizontal(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Reads the table straight from the instantiated template, without a server and without laying
// anything. It compares the average yield of two zones, checks their entries one by one, then
// matches the zone names against the markers of the island scene.
TEST(LootTable, TheIslandsTableFavoursVillagesAndLeavesBuildingToTheModesThatBuild) {
    World world;
    WorldScope scope(world);
    // Capturing starts before the boot parts are added, so the check for zero errors covers the
    // catalogue as well as the rules.
    LogCapture log;
    AddBootParts(world);
    ItemManager* items = Korvo::itemManager().Get();
    GameObject* rules = world.Instantiate("match/BattleRoyale");
    ASSERT_NE(rules, nullptr);
    auto* spawner = rules->GetComponentInChildren<LootSpawner>(true);
    ASSERT_NE(spawner, nullptr) << "the island's rules carry its loot";
    EXPECT_EQ(spawner->Mode, LevelType::BattleRoyale);
    EXPECT_EQ(log.Count(LogKind::Error), 0);

    const LootZone* village = FindZone(*spawner, "Village");
    const LootZone* open = FindZone(*spawner, "Open");
    // Both pointers are dereferenced below, so the test has to stop here if either zone is absent.
    ASSERT_TRUE(village && open);
    ASSERT_NE(FindZone(*spawner, spawner->DefaultZone), nullptr);

    // What a spot of a zone holds on average in a battle royale: pickups and their worth.
    struct Expectation {
        double pickups = 0, worth = 0;
    };
    // Weighted mean of one draw times the mean number of draws. With 1 to 3 draws, an entry of
    // weight 3 without ammunition and one of weight 1 with it, that is 2 * (3 + 2) / 4 = 2.5
    // pickups a spot.
    auto expect = [&](const LootZone& zone) {
        double weight = 0, pickups = 0, worth = 0;
        for (const LootEntry& e : zone.Entries) {
            // Entries of other modes must stay out of the weight sum too, or a heavy sandbox entry
            // would lower the average of a battle royale.
            if (!UsedIn(e, LevelType::BattleRoyale)) continue;
            ItemData* item = items->GetItemDataByTemplate(e.Item.name);
            if (!item) continue;
            weight += e.Weight;
            // An entry with ammunition counts as two pickups, the item and its rounds, while the
            // worth below takes the price of the item alone.
            pickups += e.Weight * (e.AmmoQuantity > 0 ? 2 : 1);
            worth += e.Weight * item->Price;
        }
        // Dividing by 2.0 keeps half draws: 1 to 2 draws average 1.5.
        const double draws = (zone.DrawsMin + zone.DrawsMax) / 2.0;
        // With no usable entry the weight stays 0 and the result is NaN, which makes the
        // comparisons below fail rather than pass.
        return Expectation{draws * pickups / weight, draws * worth / weight};
    };
    const Expectation inVillage = expect(*village), inOpen = expect(*open);
    EXPECT_GT(inVillage.pickups, 1.5 * inOpen.pickups) << "more in villages";
    EXPECT_GT(inVillage.worth, 1.5 * inOpen.worth) << "and better";

    // Every line names a catalogue item; firearms bring ammunition; the building pieces and
    // materials are drawn only in the sandbox; a battle royale finds every kind of supply.
    const std::set<std::string> building = {"items/WoodenWall", "items/WoodenFloor", "items/WoodenDoor",
                                            "items/StorageBox", "items/Wood",        "items/Stone"};
    // Filled from both zones together, so a kind may be found in either of them and need not be in
    // both.
    std::set<std::string> kinds;
    for (const LootZone* zone : {village, open}) {
        for (const LootEntry& e : zone->Entries) {
            SCOPED_TRACE(zone->Zone + " " + e.Item.name);
            ItemData* item = items->GetItemDataByTemplate(e.Item.name);
            // Stops the whole test, because the lines below read through the item.
            ASSERT_NE(item, nullptr);
            EXPECT_GT(e.Weight, 0.0f);
            // A building item must list the sandbox and no other mode. An empty list fails as
            // well, since it would mean every mode.
            if (building.count(e.Item.name)) {
                EXPECT_EQ(e.Modes, std::vector<LevelType>{LevelType::Sandbox});
                continue;
            }
            if (!UsedIn(e, LevelType::BattleRoyale)) continue;
            // The cast gives null both for an item with no first-person prototype and for one of
            // another class, so either skips the ammunition check.
            auto* gun = dynamic_cast<FPSWeaponEquipment*>(item->FPSPrototype.Get());
            if (gun && !gun->InfinityAmmo) {
                EXPECT_GE(e.AmmoQuantity, gun->ClipSize) << "a firearm lies with at least one reload";
                kinds.insert("firearm");
            }
            if (ItemEquipment* equip = item->Equipment()) {
                if (equip->itemType == EquipType::Head || equip->itemType == EquipType::Armor) kinds.insert("armour");
                if (equip->itemType == EquipType::BackPack) kinds.insert("backpack");
            }
            for (const char* supply : {"items/Bandage", "items/Medkit", "items/CannedFood", "items/WaterBottle",
                                       "items/556mmAmmo"})
                if (e.Item.name == supply) kinds.insert(supply);
        }
    }
    // The loop can insert only these eight names, so a mismatch means that a kind was never found.
    EXPECT_EQ(kinds, (std::set<std::string>{"firearm", "armour", "backpack", "items/Bandage", "items/Medkit",
                                            "items/CannedFood", "items/WaterBottle", "items/556mmAmmo"}));

    // The roadside holds fuel for the cars, and nothing else.
    const LootZone* roadside = FindZone(*spawner, "Roadside");
    ASSERT_NE(roadside, nullptr);
    // Entries[0] is read next, so a wrong size has to end the test here.
    ASSERT_EQ(roadside->Entries.size(), 1u);
    EXPECT_EQ(roadside->Entries[0].Item.name, "items/FuelCan");
    EXPECT_TRUE(UsedIn(roadside->Entries[0], LevelType::BattleRoyale));

    // Every marker of the island names a zone of the table, and most lie in villages.
    World island;
    // A second world is made current for the scene; the table's world stays alive beneath it, and
    // the checks from here on read only the island.
    WorldScope islandScope(island);
    ASSERT_TRUE(island.LoadScene("island"));
    std::map<std::string, int> markers;
    for (GameObject* o : island.FindGameObjectsWithTag("LootSpot")) {
        const LootSpot* spot = o->GetComponent<LootSpot>();
        ASSERT_NE(spot, nullptr) << o->name();
        // Counted under the name as the marker spells it, so a misspelt zone becomes a key of its
        // own and raises the number of keys.
        ++markers[spot->Zone];
    }
    // Checked before the lookups below, because operator[] would insert a zero count for a missing
    // zone and change the size.
    EXPECT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers["Village"] + markers["Open"], 76);
    EXPECT_GT(markers["Village"], markers["Open"]);
    // A few beside the island's cars, a fuel can each.
    EXPECT_EQ(markers["Roadside"], 4);
    for (GameObject* o : island.FindGameObjectsWithTag("LootSpot")) {
        if (o->GetComponent<LootSpot>()->Zone != "Roadside") continue;
        // Starts far beyond the limit, so an island without cars fails the check instead of
        // passing it.
        float nearest = 1e9f;
        for (GameObject* car : island.FindGameObjectsWithTag("Vehicle"))
            nearest = std::min(nearest, Horizontal(car->transform().position(), o->transform().position()));
        EXPECT_LT(nearest, 5.0f) << o->name() << " lies beside a car";
    }
}

// The real island for a host and one remote client; the shipped rules lay the loot.
class IslandLoot : public ::testing::Test {
protected:
    NetTestBed bed{"NetworkManager", AddBootParts};
    NetTestBed::Peer* client = nullptr;

    void SetUp() override {
        // A fixed seed, set before anything starts, keeps the draws and the counts compared in the
        // test repeatable.
        Random::InitState(2024);
        bed.StartServer(true, "island");
        client = &bed.AddClient("island");
        client->manager->spawnPrefabs.push_back({"match/BattleRoyale"});
        // Waits for two connections, the host's own and the remote one. The size is tested first
        // so that back() is not called on an empty list.
        ASSERT_TRUE(bed.Pump([&] {
            auto ids = bed.server.manager->Connections();
            return ids.size() == 2 && bed.server.manager->IsReady(ids.back());
        }));
    }
};

// Spawns the rules on the host, pumps until the loot is laid and copied to the client, then
// compares the two peers by network id, by the surroundings of each marker and by zone averages.
TEST_F(IslandLoot, EverySpotHoldsPickupsOnEveryPeerOnceTheRulesStart) {
    World& host = *bed.server.world;
    LogCapture log;
    LootSpawner* spawner = nullptr;
    {
        // Several worlds live at once here, so the rules are instantiated with the host's world in
        // scope; the spawner pointer is kept for use after the block.
        WorldScope scope(host);
        GameObject* rules = host.Instantiate("match/BattleRoyale");
        ASSERT_NE(rules, nullptr);
        spawner = rules->GetComponentInChildren<LootSpawner>(true);
        ASSERT_NE(spawner, nullptr);
        ASSERT_TRUE(bed.server.manager->Spawn(rules));
    }
    EXPECT_FALSE(spawner->HasSpawned()) << "the loot is laid when the rules start, in a frame";
    ASSERT_TRUE(bed.Pump([&] { return spawner->HasSpawned(); }, 5));
    const size_t laid = spawner->Pickups().size();
    // 76 * 2 = 152 pickups is an average of two for each village and open marker; what lies at the
    // roadside counts towards the total too.
    ASSERT_GE(laid, 76u * 2);
    ASSERT_TRUE(bed.Pump([&] { return Pickups(*client->world).size() >= laid; }, 400))
        << "the client has " << Pickups(*client->world).size() << " of " << laid;
    EXPECT_EQ(log.Count(LogKind::Error), 0) << (log.Entries().empty() ? "" : log.Entries().front().text);

    // The client's pickups are the server's, item and quantity alike.
    std::map<NetworkId, ItemData*> onServer;
    // Two pickups with the same network id would fall into one map entry, so the size check below
    // also shows that the ids are distinct.
    for (ItemData* item : Pickups(host)) onServer[item->GetComponent<NetworkIdentity>()->netId] = item;
    ASSERT_EQ(onServer.size(), laid);
    for (ItemData* copy : Pickups(*client->world)) {
        auto it = onServer.find(copy->GetComponent<NetworkIdentity>()->netId);
        // The iterator is dereferenced next, so a copy whose id the server does not know must stop
        // the test.
        ASSERT_NE(it, onServer.end());
        EXPECT_EQ(copy->ItemID, it->second->ItemID);
        EXPECT_EQ(copy->GetQuantity(), it->second->GetQuantity());
    }

    // Around every marker, on both peers; villages hold more than the open.
    std::map<std::string, std::pair<int, int>> perZone;  // zone -> (spots, pickups)
    ItemManager* items = nullptr;
    {
        WorldScope scope(host);
        items = Korvo::itemManager().Get();
    }
    std::set<std::string> laidTemplates;
    for (GameObject* marker : host.FindGameObjectsWithTag("LootSpot")) {
        SCOPED_TRACE(marker->name());
        const Vector3 at = marker->transform().position();
        for (World* peer : {&host, client->world.get()}) {
            int around = 0;
            for (ItemData* item : Pickups(*peer)) {
                const Vector3 p = item->transform().position();
                // The small margin absorbs rounding at the edge of the circle, and the height
                // limit leaves out pickups on another level. A pickup within reach of two markers
                // counts for both.
                if (Horizontal(p, at) <= spawner->ScatterRadius + 0.01f && std::abs(p.y - at.y) < 0.5f) ++around;
            }
            EXPECT_GE(around, 1);
            // Only the host's pickups enter the averages; adding the client's copies would count
            // the same loot twice.
            if (peer == &host) {
                auto& zone = perZone[marker->GetComponent<LootSpot>()->Zone];
                ++zone.first;
                zone.second += around;
            }
        }
    }
    for (ItemData* item : Pickups(host)) {
        laidTemplates.insert(items->ItemsList[static_cast<size_t>(item->ItemIndex)].name);
        // A firearm has its own ammunition beside it.
        auto* gun = dynamic_cast<FPSWeaponEquipment*>(items->GetItem(item->ItemIndex)->FPSPrototype.Get());
        if (!gun || gun->InfinityAmmo) continue;
        bool ammoBeside = false;
        // Two pickups that each lie within ScatterRadius of one marker can be twice that apart:
        // with a radius of 1.5, opposite edges are 3 from each other.
        for (ItemData* other : Pickups(host))
            if (items->ItemsList[static_cast<size_t>(other->ItemIndex)] == gun->ItemUsed &&
                Horizontal(other->transform().position(), item->transform().position()) <= 2 * spawner->ScatterRadius)
                ammoBeside = true;
        EXPECT_TRUE(ammoBeside) << item->ItemName;
    }
    for (const char* never : {"items/WoodenWall", "items/WoodenFloor", "items/Wood", "items/Stone", "items/RawMeat"})
        EXPECT_EQ(laidTemplates.count(never), 0u) << never << " belongs to the sandbox";
    EXPECT_TRUE(laidTemplates.count("items/AssaultRifle"));
    // The cast avoids integer division: 7 pickups on 2 spots give 3.5, not 3.
    const double villageMean = double(perZone["Village"].second) / perZone["Village"].first;
    const double openMean = double(perZone["Open"].second) / perZone["Open"].first;
    EXPECT_GT(villageMean, openMean);

    // Laid once: later frames add nothing.
    bed.PumpFrames(10);
    EXPECT_EQ(Pickups(host).size(), laid);
}

// Lays loot from a table with one fault of each kind, on a host alone, and checks both sides:
// every fault is logged a single time, and the sound entries still give an exact number of
// pickups.
TEST(LootSpawnerFaults, EachFaultIsReportedOnceAndTheRestIsStillLaid) {
    NetTestBed bed{"NetworkManager", AddBootParts};
    bed.StartServer(true);
    ASSERT_TRUE(bed.Pump([&] { return bed.server.manager->IsReady(kLocalConnectionId); }));
    World& world = *bed.server.world;
    WorldScope scope(world);
    LogCapture log;
    // The JSON itself is well formed, so Add accepts it; the faults lie in the values. The sandbox
    // stone weighs 50 and the second Open zone holds only a medkit, so either would show among the
    // pickups if it were drawn.
    ASSERT_TRUE(world.Templates().Add("test/FaultyLoot", R"({"name": "FaultyLoot", "components": [
        {"type": "LootSpawner", "DefaultZone": "Open", "ScatterRadius": 0.5, "Zones": [
            {"Zone": "Open", "DrawsMin": 3, "DrawsMax": 1, "Entries": [
                {"Item": "items/Bandage", "Weight": 1},
                {"Item": "match/ZoneSafeArea", "Weight": 5},
                {"Item": "items/Knife", "Weight": 1, "AmmoQuantity": 5},
                {"Item": "items/Stone", "Weight": 50, "Modes": ["Sandbox"]}]},
            {"Zone": "Open", "DrawsMin": 9, "DrawsMax": 9, "Entries": [{"Item": "items/Medkit", "Weight": 1}]},
            {"Zone": "Empty", "DrawsMin": 1, "DrawsMax": 1, "Entries": [{"Item": "items/Wood", "Weight": 1,
                "Modes": ["Sandbox"]}]},
            {"Zone": "Huge", "DrawsMin": 2147483647, "DrawsMax": 2147483647, "Entries": [
                {"Item": "items/Bandage", "Weight": 1}]}]}]})"));
    for (const char* zone : {"Open", "Cave", "Cave", "Empty", "Huge"}) {
        GameObject* marker = world.CreateObject(std::string("Spot") + zone);
        marker->SetTag("LootSpot");
        // The tag is set first so that the search counts the new marker too: x runs from 10 to 50,
        // far enough apart for a scatter of 0.5.
        marker->transform().SetPosition(Vector3(static_cast<float>(world.FindGameObjectsWithTag("LootSpot").size()) * 10, 0, 0));
        marker->AddComponent<LootSpot>()->Zone = zone;
    }
    // The markers are already in place, since the loot is laid within the first two frames.
    auto* spawner = world.Instantiate("test/FaultyLoot")->GetComponent<LootSpawner>();
    bed.PumpFrames(2);
    ASSERT_TRUE(spawner->HasSpawned());

    EXPECT_EQ(log.Count(LogKind::Error, "defined twice"), 1);
    // Three spots draw from Open, its own and the two Cave spots that fall back on it, yet its
    // range is reported once.
    EXPECT_EQ(log.Count(LogKind::Error, "draws 3 to 1"), 1);
    EXPECT_EQ(log.Count(LogKind::Error, "\"match/ZoneSafeArea\", which is not in the item catalogue"), 1);
    EXPECT_EQ(log.Count(LogKind::Error, "loads no ammunition"), 1);
    EXPECT_EQ(log.Count(LogKind::Error, "zone \"Empty\" has nothing to draw"), 1);
    EXPECT_EQ(log.Count(LogKind::Error, "draws 2147483647 to 2147483647; read as 16 to 16"), 1);
    EXPECT_EQ(log.Count(LogKind::Warning, "no zone \"Cave\""), 1) << "once for both Cave spots";
    // The Open spot and both Cave spots draw exactly 3 (the reversed range read as 3 to 3)
    // from the bandage and the knife; the Empty spot gets nothing; the Huge spot is capped
    // at 16 bandages.
    ASSERT_EQ(spawner->Pickups().size(), 9u + 16u);
    for (const Ref<GameObject>& pickup : spawner->Pickups()) {
        const std::string name = pickup->GetComponent<ItemData>()->ItemName;
        EXPECT_TRUE(name == "Bandage" || name == "Knife") << name;
    }
}

}  // namespace
