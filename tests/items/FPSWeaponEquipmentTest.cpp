/*
 * Drives a held weapon or usable item frame by frame in a small world and checks firing, reloading
 * and spending. The setup gives the carrier a character core and loads the scene; a test then adds
 * an item, takes it into the hands and lets a frame pass before it touches the first-person copy.
 * Rounds are counted in two places: the gun's own count is the magazine, while separate inventory
 * entries hold the reserve that a reload draws on. Game time moves only when the world is
 * advanced, so the number of frames run decides what has finished. The tracer test at the end
 * needs no world.
 */
#include "items/FPSWeaponEquipment.h"

#include <gtest/gtest.h>

#include "characters/CharacterSystem.h"
#include "core/Localization.h"
#include "items/CharacterInventory.h"
#include "items/FPSItemUsing.h"
#include "items/ItemManager.h"
#include "items/ItemWeaponEquipment.h"
#include "items/ItemsFixture.h"
#include "support/LogCapture.h"

namespace {

// The fixture's carrier with a character core, holding a rifle whose magazine values the
// test sets before taking it into the hands.
class FirearmTest : public ::testing::Test {
protected:
    void SetUp() override {
        scope_ = std::make_unique<WorldScope>(world);
        AddItemTestTemplates(world);
        // Has to come between adding the stock templates and loading the scene, so that a derived
        // fixture's version of a template is in place before anything is built from it.
        EditTemplates();
        std::string scene = kItemTestScene;
        const std::string from = R"({"type": "CharacterInventory")";
        // Only the opening of the component entry is swapped, so whatever follows the type in the
        // scene text still belongs to the inventory. If the fixture's text no longer contained
        // this exact spelling, find would return npos and replace would throw.
        scene.replace(scene.find(from), from.size(),
                      R"({"type": "NetworkIdentity"}, {"type": "CharacterSystem"}, {"type": "CharacterInventory")");
        ASSERT_TRUE(world.LoadSceneFromText("items", scene));
        Korvo::FillByType(Korvo::itemManager(), "ItemManager");
        items = Korvo::itemManager().Get();
        inventory = world.Find("Carrier")->GetComponent<CharacterInventory>();
        world.Advance(0.02f);
    }
    void TearDown() override { Korvo::Reset(); }
    virtual void EditTemplates() {}

    void Frames(float seconds) {
        // Adding one half rounds to the nearest frame, so a quotient that lands just under a whole
        // number is not cut down: 0.5 s gives 25 frames and 0.4 s gives 20. Single frames are used
        // instead of one long step so that per-frame logic runs as it does in play.
        for (int i = 0; i < static_cast<int>(seconds / 0.02f + 0.5f); ++i) world.Advance(0.02f);
    }

    // Puts one rifle into the inventory with the tag as its loaded rounds, so Hold(30) starts with
    // 30 in the magazine and Hold(0) with none. The result is null when the item in the hands is
    // not a firearm.
    FPSWeaponEquipment* Hold(int tag) {
        auto r = inventory->AddItemByItemData(items->GetItem(1), 1, tag, -1);
        inventory->ToggleUseEquipped(r);
        world.Advance(0.02f);  // the copy starts
        return dynamic_cast<FPSWeaponEquipment*>(inventory->FPSEquipment.Get());
    }

    World world;
    std::unique_ptr<WorldScope> scope_;
    ItemManager* items = nullptr;
    CharacterInventory* inventory = nullptr;
    LogCapture log;  // shots relayed without a session are refused and logged
};

// A shot is recognised by the magazine shrinking across a Trigger call. Over 50 frames, a shot on
// every fifth frame makes 10 and on every sixth makes 9; the lower bound of 8 leaves room for a
// later first shot.
TEST_F(FirearmTest, AutomaticFireKeepsTheFireRate) {
    FPSWeaponEquipment* gun = Hold(30);
    ASSERT_NE(gun, nullptr);
    double lastShot = -1;
    int shots = 0;
    for (int frame = 0; frame < 50; ++frame) {  // one second
        const int before = gun->Ammo;
        gun->Trigger();
        if (gun->Ammo < before) {
            if (lastShot >= 0) {
                // The small tolerance absorbs rounding in the summed frame times; the first shot
                // has no predecessor, which lastShot marks with -1.
                EXPECT_GT(world.time() - lastShot, gun->FireRate - 1e-6);
            }
            lastShot = world.time();
            ++shots;
        }
        world.Advance(0.02f);
    }
    EXPECT_GE(shots, 8);
    EXPECT_LE(shots, 10);
    EXPECT_EQ(gun->Ammo, 30 - shots);
}

TEST_F(FirearmTest, SingleFireNeedsANewPress) {
    FPSWeaponEquipment* gun = Hold(30);
    gun->HoldFire = false;
    world.Advance(0.2f);
    // These 30 frames last 0.6 s, long enough for several shots at the rate the automatic test
    // measures, so a single spent round shows that the held trigger is what blocks the rest.
    for (int frame = 0; frame < 30; ++frame) {
        gun->Trigger();
        world.Advance(0.02f);
    }
    EXPECT_EQ(gun->Ammo, 29);
    gun->OnTriggerRelease();
    gun->Trigger();
    EXPECT_EQ(gun->Ammo, 28);
}

// Follows one round through the whole cycle: the shot empties the magazine, the next frame starts
// the reload, and the two waits stop 0.1 s before and 0.1 s after its end.
TEST_F(FirearmTest, AnEmptyMagazineReloadsFromTheInventoryOnTheClock) {
    FPSWeaponEquipment* gun = Hold(1);
    inventory->AddItemByItemData(items->GetItem(0), 3, -1, -1);
    world.Advance(0.2f);
    gun->Trigger();
    EXPECT_EQ(gun->Ammo, 0);
    world.Advance(0.02f);
    EXPECT_TRUE(gun->reloading) << "an empty magazine starts a reload by itself";
    EXPECT_EQ(gun->AmmoHave, 3);
    Frames(gun->ReloadTime - 0.1f);
    EXPECT_EQ(gun->Ammo, 0) << "not before the reload time";
    Frames(0.2f);
    EXPECT_EQ(gun->Ammo, 3) << "only the three units in the inventory";
    EXPECT_EQ(inventory->GetItemNum(items->GetItem(0)), 0);
    EXPECT_TRUE(inventory->Items.size() == 1) << "the ammunition entry is gone";
    EXPECT_FALSE(gun->reloading) << "nothing is left to load: the reload ends";
    // The display text and the entry's tag are read only after a further frame has run on the
    // finished reload.
    world.Advance(0.02f);
    EXPECT_EQ(gun->Info, "3/0");
    EXPECT_EQ(inventory->Items[0]->NumTag, 3) << "the entry keeps the loaded rounds";
    EXPECT_FALSE(gun->Reload()) << "no ammunition to reload with";
}

TEST_F(FirearmTest, SmallClipsLoadRoundByRound) {
    FPSWeaponEquipment* gun = Hold(0);
    gun->ClipSize = 1;
    gun->AmmoMax = 5;
    // With a full 0.5 s, rounding could push a step into its 26th frame, and the check after 25
    // frames would then still see the old count.
    gun->ReloadTime = 0.49f;  // each step ends within its 25th frame
    inventory->AddItemByItemData(items->GetItem(0), 50, -1, -1);
    world.Advance(0.02f);  // counts the ammunition
    world.Advance(0.02f);  // starts the reload
    ASSERT_TRUE(gun->reloading);
    for (int step = 1; step <= 5; ++step) {
        Frames(0.5f);
        EXPECT_EQ(gun->Ammo, step) << "one round per reload step";
    }
    EXPECT_FALSE(gun->reloading);
    // Five rounds were loaded one at a time, so 50 - 5 = 45 remain.
    EXPECT_EQ(inventory->GetItemNum(items->GetItem(0)), 45);
    EXPECT_FALSE(gun->Reload()) << "a full magazine";
}

// A template whose reload animation carries the "ReloadComplete" event: the event times it.
class AnimatedReloadTest : public FirearmTest {
protected:
    void EditTemplates() override {
        // The clock (3.0 s) and the event (0.5 s) are set far apart, so the moment the magazine
        // fills tells which of the two ended the reload.
        world.Templates().Add("test/RifleFPS", R"({"name": "RifleFPS", "components": [
            {"type": "FPSWeaponEquipment", "ItemUsed": "test/Ammo", "ClipSize": 30, "Ammo": 30, "AmmoMax": 30,
             "FireRate": 0.1, "ReloadTime": 3.0, "ReloadOnAnimationEvent": true},
            {"type": "Animator",
             "Parameters": [{"Name": "shoot", "Type": "Trigger"}, {"Name": "reloading", "Type": "Trigger"},
                            {"Name": "shoot_type", "Type": "Int"}],
             "Events": [{"Trigger": "reloading", "Time": 0.5, "Function": "ReloadComplete"}]}]})");
    }
};

// The checks at 0.4 s and 0.6 s lie on either side of the event. Of the 40 rounds carried only 30
// go in, because the magazine holds no more.
TEST_F(AnimatedReloadTest, TheAnimationEventEndsTheReload) {
    FPSWeaponEquipment* gun = Hold(0);
    inventory->AddItemByItemData(items->GetItem(0), 40, -1, -1);
    world.Advance(0.02f);
    world.Advance(0.02f);
    ASSERT_TRUE(gun->reloading);
    Frames(0.4f);
    EXPECT_EQ(gun->Ammo, 0);
    Frames(0.2f);
    EXPECT_EQ(gun->Ammo, 30) << "the event, not the three-second clock";
    EXPECT_FALSE(gun->reloading);
}

TEST_F(FirearmTest, InfiniteAmmunitionNeverEmpties) {
    FPSWeaponEquipment* gun = Hold(30);
    // Set on the copy in the hands, so the template and later copies keep their own value.
    gun->InfinityAmmo = true;
    for (int frame = 0; frame < 20; ++frame) {
        gun->Trigger();
        world.Advance(0.2f);
    }
    EXPECT_EQ(gun->Ammo, 30);
    EXPECT_EQ(gun->Info, Localization::Get("infinite"));
}

TEST_F(FirearmTest, UsingAnItemSpendsAUnitAndReturnsToTheWeapon) {
    FPSWeaponEquipment* gun = Hold(30);
    ASSERT_NE(gun, nullptr);
    auto bandages = inventory->AddItemByItemData(items->GetItem(3), 2, -1, -1);
    inventory->ToggleUseEquipped(bandages);
    world.Advance(0.02f);
    auto* use = dynamic_cast<FPSItemUsing*>(inventory->FPSEquipment.Get());
    ASSERT_NE(use, nullptr);
    world.Advance(0.6f);
    // Taken before the trigger call, because the raw pointer must not be used once the object is
    // freed, while this reference turns false and can still be asked.
    Ref<GameObject> spent(&use->gameObject());
    use->Trigger();  // spends the last but one bandage and puts the hands' item away while it runs
    EXPECT_EQ(bandages->Num, 1);
    EXPECT_NE(world.Find("Carrier")->transform().Find("Heal"), nullptr) << "the effect is made on the character";
    EXPECT_NE(dynamic_cast<FPSWeaponEquipment*>(inventory->FPSEquipment.Get()), nullptr) << "back to the rifle";
    // Trigger is still running on this object when the rifle replaces it, so destruction is only
    // marked here and carried out during the next frame.
    ASSERT_TRUE(spent && spent->IsBeingDestroyed()) << "put away, but freed only at a safe point";
    world.Advance(0.02f);
    EXPECT_FALSE(spent);
}

// The flag that lets a gun fire without spending rounds has another effect here: the item is
// neither spent nor applied, so both bandages stay and no effect object appears.
TEST_F(FirearmTest, AUsingItemWithInfiniteUseDoesNothing) {
    auto bandages = inventory->AddItemByItemData(items->GetItem(3), 2, -1, -1);
    inventory->ToggleUseEquipped(bandages);
    world.Advance(0.02f);
    auto* use = dynamic_cast<FPSItemUsing*>(inventory->FPSEquipment.Get());
    ASSERT_NE(use, nullptr);
    use->InfinityAmmo = true;
    world.Advance(0.6f);
    use->Trigger();
    EXPECT_EQ(bandages->Num, 2);
    EXPECT_EQ(world.Find("Carrier")->transform().Find("Heal"), nullptr);
}

// Equal seeds must give exactly equal directions, hence the comparison without tolerance, while 42
// and 43 must differ. The sideways part stays within 0.02 for the 20 passed here.
TEST(ItemWeaponEquipment, TracersFollowTheSeed) {
    const auto a = ItemWeaponEquipment::TracerDirections(Vector3(0, 0, 1), 1, 20, 42);
    const auto b = ItemWeaponEquipment::TracerDirections(Vector3(0, 0, 1), 1, 20, 42);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].x, b[0].x);
    EXPECT_EQ(a[0].z, b[0].z);
    EXPECT_LE(std::abs(a[0].x), 0.02f);
    EXPECT_NE(ItemWeaponEquipment::TracerDirections(Vector3(0, 0, 1), 1, 20, 43)[0].x, a[0].x);
}

}  // namespace
