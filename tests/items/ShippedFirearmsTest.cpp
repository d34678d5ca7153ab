// Every firearm of the shipped item table, in the hands of the shipped player character on
// a host: picked up through the character's own interaction, fired empty frame by frame,
// reloaded by the game clock alone (the templates carry no animations), and fired again.

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "characters/CombatTestTypes.h"
#include "characters/CharacterSystem.h"
#include "characters/FPSRayActive.h"
#include "characters/HitMark.h"
#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "items/FPSWeaponEquipment.h"
#include "items/ItemCollector.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/ComponentType.h"
#include "support/LogCapture.h"
#include "support/NetTestBed.h"

// Listens, on the character, for what a weapon tells the player controller and the
// first-person camera rig about aiming.
class AimListener : public Component {
public:
    int endZooms = 0;
    int scopeNotices = 0;
    bool hideWhenScoping = false;
    void EndZoom() { ++endZooms; }
    void HideWhenScoping(bool hide) {
        ++scopeNotices;
        hideWhenScoping = hide;
    }
};
KORVO_COMPONENT(AimListener, Base<Component>(), Message("EndZoom", &AimListener::EndZoom),
                Message("HideWhenScoping", &AimListener::HideWhenScoping))

namespace {

constexpr float kFrame = 0.02f;

void LoadCatalogue(World& world) {
    // The templates name these physics components only in data; referring to them here links
    // their registrations into the test program.
    static void (BoxCollider::*volatile box)(const Vector3&) = &BoxCollider::SetSize;
    static void (Rigidbody::*volatile body)(float) = &Rigidbody::SetMass;
    (void)box;
    (void)body;
    world.Instantiate("items/ItemCatalogue");
    Korvo::FillByType(Korvo::itemManager(), "ItemManager");
}

class ShippedFirearms : public ::testing::Test {
protected:
    NetTestBed bed{"NetworkManager", LoadCatalogue};
    LogCapture log;
    ItemManager* items = nullptr;
    CharacterSystem* player = nullptr;
    CharacterInventory* inventory = nullptr;

    void SetUp() override {
        bed.StartServer(true);
        ASSERT_TRUE(bed.Pump([&] { return bed.server.manager->IsReady(kLocalConnectionId); }));
        WorldScope scope(host());
        items = Korvo::itemManager().Get();
        ASSERT_NE(items, nullptr);
        GameObject* o = host().Instantiate("characters/Player", Vector3(0, 1, 0));
        ASSERT_NE(o, nullptr);
        player = o->GetComponent<CharacterSystem>();
        player->NetID = 0;
        bed.server.manager->Spawn(o, kLocalConnectionId);
        inventory = o->GetComponent<CharacterInventory>();
        Frames(5);  // the inventory starts and the starter kit arrives
        ASSERT_TRUE(inventory && inventory->IsReady);
    }
    void TearDown() override {
        WorldScope scope(host());
        Korvo::Reset();
    }

    World& host() { return *bed.server.world; }
    std::string Dump() const {
        std::string s;
        for (auto& e : log.Entries()) s += e.text + "\n";
        return s;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) host().Advance(kFrame);
    }

    // Lays the item beside the player (who falls: there is no ground here) and takes it through the character's
    // own interaction; true once the inventory holds `num` more of it.
    bool PickUp(ItemData* item, int num) {
        WorldScope scope(host());
        const int before = inventory->GetItemNum(item);
        GameObject* pickup = host().Instantiate(items->ItemsList[static_cast<size_t>(item->ItemIndex)].name,
                                                player->transform().position() + Vector3(0.5f, 0, 0.5f));
        ItemData* data = pickup ? pickup->GetComponent<ItemData>() : nullptr;
        if (!data) return false;
        data->ItemID = item->ItemID;
        data->ItemIndex = item->ItemIndex;
        data->SetupDrop(-1, num);
        bed.server.manager->Spawn(pickup);
        Frames(1);
        player->Interactive(pickup);
        for (int i = 0; i < 20 && inventory->GetItemNum(item) < before + num; ++i) Frames(1);
        return inventory->GetItemNum(item) == before + num;
    }

    // Takes the item into the hands as the inventory screen does; the first-person copy.
    FPSWeaponEquipment* Hold(ItemData* item) {
        WorldScope scope(host());
        ItemEntry entry = inventory->GetItemCollectorByItemIndex(item->ItemIndex);
        if (!entry) return nullptr;
        if (!entry->InUse) inventory->ToggleUseEquipped(entry);
        Frames(2);
        auto* gun = dynamic_cast<FPSWeaponEquipment*>(inventory->FPSEquipment.Get());
        return gun && gun->ItemIndex == item->ItemIndex ? gun : nullptr;
    }

    // Holds the trigger for up to `seconds`, one Trigger() per frame as the controller does;
    // the shots fired.
    int HoldTrigger(FPSWeaponEquipment* gun, float seconds, bool stopWhenEmpty) {
        WorldScope scope(host());
        int shots = 0;
        for (int frame = 0; frame < static_cast<int>(seconds / kFrame); ++frame) {
            const int before = gun->Ammo;
            gun->Trigger();
            if (!gun->HoldFire) gun->OnTriggerRelease();  // a press per frame for single fire
            if (gun->Ammo < before || gun->InfinityAmmo) shots += gun->Ammo < before ? 1 : 0;
            Frames(1);
            if (stopWhenEmpty && gun->Ammo == 0) break;
        }
        return shots;
    }
};

TEST_F(ShippedFirearms, EveryFirearmEmptiesReloadsOnTheClockAndFiresAgain) {
    WorldScope scope(host());
    int tested = 0;
    for (int i = 0; i < items->Count(); ++i) {
        ItemData* item = items->GetItem(i);
        auto* proto = dynamic_cast<FPSWeaponEquipment*>(item->FPSPrototype.Get());
        if (!proto || proto->InfinityAmmo) continue;
        SCOPED_TRACE(item->ItemName);
        ++tested;
        EXPECT_FALSE(proto->ReloadOnAnimationEvent) << "no shipped weapon has a reload animation";
        EXPECT_GT(proto->ReloadTime, 0.0f);
        ItemData* ammo = items->GetItemDataByTemplate(proto->ItemUsed.name);
        ASSERT_NE(ammo, nullptr);
        const int spare = proto->AmmoMax + 3;
        ASSERT_TRUE(PickUp(item, 1)) << Dump();
        ASSERT_TRUE(PickUp(ammo, spare));
        FPSWeaponEquipment* gun = Hold(item);
        ASSERT_NE(gun, nullptr);
        ASSERT_EQ(gun->Ammo, gun->AmmoMax) << "a fresh weapon comes loaded";
        const int stock = inventory->GetItemNum(ammo);  // the pistol and the SMG share 9 mm

        // Empty the magazine.
        const float emptyIn = gun->AmmoMax * (gun->FireRate + kFrame) + gun->DrawTime + 1.0f;
        EXPECT_EQ(HoldTrigger(gun, emptyIn, true), gun->AmmoMax);
        ASSERT_EQ(gun->Ammo, 0);
        gun->OnTriggerRelease();
        Frames(1);
        EXPECT_TRUE(gun->reloading) << "an empty magazine starts its reload by itself";
        const double reloadStart = host().time();

        // Reload through frames: nothing but the clock finishes it.
        const int steps = (gun->AmmoMax + gun->ClipSize - 1) / gun->ClipSize;
        const int maxFrames = static_cast<int>((steps * gun->ReloadTime + 1.0f) / kFrame);
        for (int frame = 0; frame < maxFrames && gun->reloading; ++frame) Frames(1);
        EXPECT_FALSE(gun->reloading);
        EXPECT_EQ(gun->Ammo, gun->AmmoMax);
        EXPECT_GE(host().time() - reloadStart, steps * gun->ReloadTime - kFrame) << "it took the reload time";
        EXPECT_EQ(inventory->GetItemNum(ammo), stock - gun->AmmoMax) << "the rounds came from the inventory";

        // Fire again.
        EXPECT_GE(HoldTrigger(gun, gun->FireRate + 3 * kFrame, false), 1);
        EXPECT_LT(gun->Ammo, gun->AmmoMax);
    }
    EXPECT_EQ(tested, 5) << "pistol, SMG, assault rifle, shotgun, sniper rifle";
}

TEST_F(ShippedFirearms, MeleeWeaponsNeverRunDry) {
    WorldScope scope(host());
    for (const char* name : {"Knife", "Axe"}) {
        SCOPED_TRACE(name);
        ItemData* item = items->GetItemDataByName(name);
        ASSERT_NE(item, nullptr);
        if (inventory->GetItemNum(item) == 0) {
            ASSERT_TRUE(PickUp(item, 1));
        }
        FPSWeaponEquipment* gun = Hold(item);
        ASSERT_NE(gun, nullptr);
        ASSERT_TRUE(gun->InfinityAmmo);
        const int ammo = gun->Ammo;
        for (int swing = 0; swing < 5; ++swing) {
            gun->Trigger();
            gun->OnTriggerRelease();
            Frames(static_cast<int>(gun->FireRate / kFrame) + 2);
        }
        EXPECT_EQ(gun->Ammo, ammo);
        EXPECT_FALSE(gun->reloading);
    }
}

TEST_F(ShippedFirearms, AReloadRequestedMidMagazineTakesItsTimeAndAShotCutsItShort) {
    WorldScope scope(host());
    ItemData* rifle = items->GetItemDataByName("Assault Rifle");
    ASSERT_TRUE(PickUp(rifle, 1));
    ASSERT_TRUE(PickUp(items->GetItemDataByName("5.56mm Ammo"), 60));
    FPSWeaponEquipment* gun = Hold(rifle);
    ASSERT_NE(gun, nullptr);
    HoldTrigger(gun, 0.5f + gun->DrawTime, false);
    gun->OnTriggerRelease();
    const int left = gun->Ammo;
    ASSERT_LT(left, gun->AmmoMax);

    player->Reload();  // the controller's reload key goes through the character
    ASSERT_TRUE(gun->reloading);
    Frames(static_cast<int>(gun->ReloadTime / kFrame) - 5);
    EXPECT_EQ(gun->Ammo, left) << "not before the reload time";
    player->Reload();  // asking again does not restart the step
    Frames(10);
    EXPECT_FALSE(gun->reloading);
    EXPECT_EQ(gun->Ammo, gun->AmmoMax);

    HoldTrigger(gun, 0.3f, false);
    gun->OnTriggerRelease();
    const int before = gun->Ammo;
    player->Reload();
    ASSERT_TRUE(gun->reloading);
    Frames(5);
    HoldTrigger(gun, gun->FireRate + kFrame, false);
    EXPECT_FALSE(gun->reloading) << "firing what is left cuts the reload short";
    Frames(static_cast<int>(gun->ReloadTime / kFrame) + 5);
    EXPECT_LT(gun->Ammo, before) << "the cut reload loaded nothing";
}

TEST_F(ShippedFirearms, SwappingWeaponsEndsAimingAndTellsTheCameraAboutTheScope) {
    WorldScope scope(host());
    auto* listener = player->gameObject().AddComponent<AimListener>();
    ItemData* sniper = items->GetItemDataByName("Sniper Rifle");
    ItemData* smg = items->GetItemDataByName("SMG");
    ItemData* bandage = items->GetItemDataByName("Bandage");
    ASSERT_TRUE(PickUp(sniper, 1));
    ASSERT_TRUE(PickUp(smg, 1));
    ASSERT_TRUE(PickUp(bandage, 2));

    struct Step {
        ItemData* item;
        bool scope;  // what the camera must know afterwards
    };
    for (Step step : {Step{sniper, true}, Step{smg, false}, Step{sniper, true}, Step{bandage, false}}) {
        SCOPED_TRACE(step.item->ItemName);
        const int endsBefore = listener->endZooms;
        ItemEntry entry = inventory->GetItemCollectorByItemIndex(step.item->ItemIndex);
        ASSERT_TRUE(entry);
        inventory->ToggleUseEquipped(entry);
        Frames(3);
        ASSERT_EQ(inventory->FPSEquipment->ItemIndex, step.item->ItemIndex);
        EXPECT_GT(listener->endZooms, endsBefore) << "the swap ends any aiming";
        EXPECT_EQ(listener->hideWhenScoping, step.scope);
    }
}

// Expected damage of one shot of `gun` at `range` metres against the shipped player's
// hitboxes (head x2, body, legs x0.7, no armour), aimed at the body's centre, averaged over
// every seed a shot can draw, through the ray code every machine runs.
double ExpectedShotDamage(const FPSWeaponEquipment& gun, float range) {
    World w;
    WorldScope scope(w);
    GameObject* target = w.Instantiate("characters/Player", Vector3(0, 0, range));
    std::vector<std::pair<HitRecorder*, float>> boxes;
    for (const char* box : {"HitHead", "HitBody", "HitLegs"}) {
        GameObject& o = target->transform().Find(box)->gameObject();
        boxes.emplace_back(o.AddComponent<HitRecorder>(), o.GetComponent<HitMark>()->DamageMult);
    }
    auto* rays = w.CreateObject("Shooter")->AddComponent<FPSRayActive>();
    const Vector3 eye(0, 1.2f, 0);
    constexpr int kSeeds = 255;  // a shot's seed is drawn from 0...254
    for (int seed = 0; seed < kSeeds; ++seed)
        rays->ShootRay(eye, Vector3(0, 0, 1), gun.BulletNum, gun.Spread, static_cast<std::uint8_t>(seed), gun.Damage,
                       gun.Distance, gun.MaxPenetrate, -1, 0);
    double total = 0;
    for (auto& [box, mult] : boxes)
        for (const DamagePackage& hit : box->hits) total += HitMark::ScaleDamage(hit.Damage, mult, 1.0f);
    return total / kSeeds;
}

// The item table's balance: each gun is the best at something, measured through the real
// ray code and the real fire cadence of a 60-frame-per-second game.
TEST_F(ShippedFirearms, EachGunIsTheBestAtSomething) {
    const char* guns[] = {"Pistol", "SMG", "Assault Rifle", "Shotgun", "Sniper Rifle"};
    const float ranges[] = {5, 15, 25, 40, 60, 100, 250};
    struct Row {
        const FPSWeaponEquipment* data = nullptr;  // the catalogue's copy
        double interval = 0;  // seconds between shots with the trigger held
        std::map<float, double> perShot, perSecond;
    };
    std::map<std::string, Row> rows;
    std::string table = "\nweapon         interval";
    for (float r : ranges) table += "  dps@" + std::to_string(static_cast<int>(r));
    for (const char* name : guns) {
        WorldScope scope(host());
        ItemData* item = items->GetItemDataByName(name);
        ASSERT_TRUE(PickUp(item, 1)) << name;
        Row& row = rows[name];
        row.data = dynamic_cast<const FPSWeaponEquipment*>(item->FPSPrototype.Get());
        FPSWeaponEquipment* gun = Hold(item);
        ASSERT_NE(gun, nullptr) << name;
        // Hold the trigger at 60 frames a second (one press a frame for single fire) until
        // the magazine is empty; the mean time between shots.
        std::vector<double> shots;
        for (int frame = 0; frame < 60 * 10 && gun->Ammo > 0; ++frame) {
            const int before = gun->Ammo;
            gun->Trigger();
            if (!gun->HoldFire) gun->OnTriggerRelease();
            if (gun->Ammo < before) shots.push_back(host().time());
            host().Advance(1.0f / 60.0f);
        }
        ASSERT_GE(shots.size(), 2u) << name;
        row.interval = (shots.back() - shots.front()) / static_cast<double>(shots.size() - 1);
        char line[160];
        std::snprintf(line, sizeof line, "\n%-14s %7.3fs", name, row.interval);
        table += line;
        for (float r : ranges) {
            row.perShot[r] = ExpectedShotDamage(*gun, r);
            row.perSecond[r] = row.perShot[r] / row.interval;
            std::snprintf(line, sizeof line, " %7.1f", row.perSecond[r]);
            table += line;
        }
    }
    auto bestAt = [&](float range, bool perShot) {
        std::string best;
        double most = -1;
        for (auto& [name, row] : rows) {
            const double v = perShot ? row.perShot[range] : row.perSecond[range];
            if (v > most) most = v, best = name;
        }
        return best;
    };
    EXPECT_EQ(bestAt(5, false), "SMG") << "close range belongs to the SMG" << table;
    EXPECT_EQ(bestAt(15, false), "SMG") << table;
    EXPECT_EQ(bestAt(40, false), "Assault Rifle") << "middle range belongs to the rifle" << table;
    EXPECT_EQ(bestAt(100, false), "Sniper Rifle") << table;
    EXPECT_EQ(bestAt(5, true), "Shotgun") << "the hardest single blow up close" << table;
    EXPECT_EQ(bestAt(250, true), "Sniper Rifle") << table;
    for (auto& [name, row] : rows)
        if (name != "Sniper Rifle") EXPECT_EQ(row.perShot[250], 0.0) << name << " does not reach 250 m";

    // Handling among the primary guns: the SMG kicks least, reloads and draws fastest.
    auto kick = [](const FPSWeaponEquipment* g) { return std::hypot(g->KickPower.x, g->KickPower.y); };
    auto fullReload = [](const FPSWeaponEquipment* g) {
        return g->ReloadTime * static_cast<float>((g->AmmoMax + g->ClipSize - 1) / g->ClipSize);
    };
    const FPSWeaponEquipment* smg = rows["SMG"].data;
    for (const char* other : {"Assault Rifle", "Shotgun", "Sniper Rifle"}) {
        const FPSWeaponEquipment* g = rows[other].data;
        EXPECT_LT(kick(smg), kick(g)) << other;
        EXPECT_LT(fullReload(smg), fullReload(g)) << other;
        EXPECT_LT(smg->DrawTime, g->DrawTime) << other;
    }
    std::printf("%s\n", table.c_str());
}

}  // namespace
