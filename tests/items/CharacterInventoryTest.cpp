/*
 * Exercises a character's inventory: its list of entries, the equipment slots, the weapon in the
 * hands and the texts that carry this state. Adding an item merges it into a stack or creates an
 * entry; equipping ties the entry to a slot through EquipIndex, while the slot records the item's
 * catalogue index. Taking a weapon in use fills the hands, marks the entry and hides its holster.
 * AddItemByItemData also equips and respects capacity, while the no-limit variant does neither,
 * and the tests choose between them for that reason.
 */
#include "items/CharacterInventory.h"

#include <climits>

#include <gtest/gtest.h>

#include "characters/CharacterRequests.h"
#include "items/FPSWeaponEquipment.h"
#include "items/ItemEquipment.h"
#include "items/ItemsFixture.h"
#include "support/LogCapture.h"

namespace {

using CharacterInventoryTest = ItemsFixture;

// Ammo stacks, so 10 + 5 lands in the same entry as 15. A rifle does not: asking for 3 gives one
// entry with a count of 1, and asking again gives another, making three entries in all. A zero
// count or a null item returns an empty result.
TEST_F(CharacterInventoryTest, StacksAndCreatesEntriesByTheAddRule) {
    auto a = inventory->AddItemByItemDataNoLimit(Ammo(), 10, -1, -1);
    ASSERT_TRUE(a);
    EXPECT_EQ(inventory->AddItemByItemDataNoLimit(Ammo(), 5, 7, 3), a);
    EXPECT_EQ(a->Num, 15);
    EXPECT_EQ(a->NumTag, -1) << "merging ignores the incoming tag";
    auto r = inventory->AddItemByItemDataNoLimit(Rifle(), 3, 12, -1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Num, 1);
    EXPECT_NE(inventory->AddItemByItemDataNoLimit(Rifle(), 1, -1, -1), r) << "no stacking for a rifle";
    EXPECT_EQ(inventory->Items.size(), 3u);
    EXPECT_FALSE(inventory->AddItemByItemDataNoLimit(Ammo(), 0, -1, -1));
    EXPECT_FALSE(inventory->AddItemByItemDataNoLimit(nullptr, 1, -1, -1));
    EXPECT_EQ(r->Item.Get(), Rifle()) << "entries hold the catalogue's own definition";
}

// The limit counts entries, not pieces. Ammo and a helmet fill both slots, so another helmet is
// refused, while the ammo stack can still grow from 1 to 6.
TEST_F(CharacterInventoryTest, CapacityRefusesNewEntriesButNotStacks) {
    inventory->Limited = true;
    inventory->LimitedSlot = 2;
    ASSERT_TRUE(inventory->AddItemByItemData(Ammo(), 1, -1, -1));
    ASSERT_TRUE(inventory->AddItemByItemDataNoLimit(Helmet(), 1, -1, -1));
    EXPECT_FALSE(inventory->AddItemTest(Helmet(), 1));
    EXPECT_FALSE(inventory->AddItemByItemData(Helmet(), 1, -1, -1));
    EXPECT_TRUE(inventory->AddItemTest(Ammo(), 5));
    EXPECT_EQ(inventory->AddItemByItemData(Ammo(), 5, -1, -1)->Num, 6);
    EXPECT_TRUE(inventory->AddItemByItemDataNoLimit(Helmet(), 1, -1, -1)) << "the no-limit add ignores capacity";
}

// INT_MAX - 1 plus 1 is exactly the largest count and is accepted. One more is refused and leaves
// the entry as it was, since signed overflow is undefined in C++.
TEST_F(CharacterInventoryTest, StackCountsRefusePastTheLargestCount) {
    LogCapture log;
    auto a = inventory->AddItemByItemDataNoLimit(Ammo(), INT_MAX - 1, -1, -1);
    EXPECT_TRUE(inventory->AddItemByItemDataNoLimit(Ammo(), 1, -1, -1));
    EXPECT_FALSE(inventory->AddItemTest(Ammo(), 1));
    EXPECT_FALSE(inventory->AddItemByItemDataNoLimit(Ammo(), 1, -1, -1));
    EXPECT_EQ(a->Num, INT_MAX);
    EXPECT_TRUE(log.Contains("would pass the largest count"));
}

TEST_F(CharacterInventoryTest, RemovingEmptiesAndDropsEntries) {
    inventory->AddItemByItemDataNoLimit(Ammo(), 4, -1, -1);
    auto r1 = inventory->AddItemByItemDataNoLimit(Rifle(), 1, -1, -1);
    auto r2 = inventory->AddItemByItemDataNoLimit(Rifle(), 1, -1, -1);
    // Asking for more than the stack holds still succeeds: 10 from a stack of 4 removes the whole
    // entry.
    EXPECT_TRUE(inventory->RemoveItem(Ammo(), 10));
    EXPECT_EQ(inventory->GetItemNum(Ammo()), 0);
    EXPECT_TRUE(inventory->RemoveItem(Rifle(), 1));
    ASSERT_EQ(inventory->Items.size(), 1u);
    EXPECT_EQ(inventory->Items[0], r2) << "only the first of two entries goes";
    EXPECT_FALSE(inventory->RemoveItem(Ammo(), 1));
    EXPECT_FALSE(inventory->RemoveItemByCollectorIndex(5, 1));
    EXPECT_FALSE(inventory->RemoveItemByCollectorIndex(-1, 1));
    // The test still holds this entry, but removal depends on it being in the list.
    EXPECT_FALSE(inventory->RemoveItemByCollector(r1, 1)) << "an entry no longer in the list";
}

TEST_F(CharacterInventoryTest, EveryChangeRaisesTheCounter) {
    const auto before = inventory->UpdateCount.Get();
    inventory->AddItemByItemDataNoLimit(Ammo(), 1, -1, -1);
    inventory->RemoveItem(Ammo(), 1);
    inventory->SetItemsFromText("|||");
    // A lower bound, because one call may raise the counter more than once.
    EXPECT_GE(inventory->UpdateCount.Get(), before + 3);
}

// Rifles go into slots 2 and 3. The third finds both taken and replaces the one in slot 3, whose
// entry must then lose its EquipIndex, or two entries would claim the same slot.
TEST_F(CharacterInventoryTest, EquipsIntoFreeSlotsThenTheLastOne) {
    auto r1 = inventory->AddItemByItemData(Rifle(), 1, -1, -1);
    auto r2 = inventory->AddItemByItemData(Rifle(), 1, -1, -1);
    EXPECT_EQ(r1->EquipIndex, 2);
    EXPECT_EQ(r2->EquipIndex, 3);
    auto r3 = inventory->AddItemByItemData(Rifle(), 1, -1, -1);
    EXPECT_EQ(r3->EquipIndex, 3);
    EXPECT_EQ(r2->EquipIndex, -1) << "the entry that held the last slot is reset";
    EXPECT_EQ(Slot(3)->ItemIndex, 1);
    EXPECT_FALSE(Slot(3)->IsEmpty());
    inventory->RemoveAllItem();
    EXPECT_TRUE(inventory->Items.empty());
    // Starts at 1, so slot 0, the hands, is not part of this check.
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(Slot(i)->IsEmpty()) << i;
}

// The armour value comes back through the reference argument, and the return value tells whether
// the slot holds any armour.
TEST_F(CharacterInventoryTest, HelmetInTheHeadSlotProtects) {
    float armor = 0;
    EXPECT_FALSE(Slot(1)->EquippedArmor(armor));
    inventory->AddItemByItemData(Helmet(), 1, -1, -1);
    ASSERT_TRUE(Slot(1)->EquippedArmor(armor));
    EXPECT_FLOAT_EQ(armor, 0.3f);
}

// The text has four sections split by bars: item ids, counts, tags and shortcuts, each value
// followed by a comma. Position ties them together, so the first entry here is QX0 with count 1,
// tag 12 and shortcut 0.
TEST_F(CharacterInventoryTest, InventoryTextRoundTrips) {
    inventory->SetItemsFromText("QX0,QX1,|1,30,|12,-1,|0,-1,");
    ASSERT_EQ(inventory->Items.size(), 2u);
    EXPECT_EQ(inventory->Items[0]->Num, 1);
    EXPECT_EQ(inventory->Items[0]->NumTag, 12);
    EXPECT_EQ(inventory->Items[0]->Shortcut, 0);
    EXPECT_EQ(inventory->Items[1]->Num, 1) << "a rifle written with 30 comes back as one";
    EXPECT_EQ(inventory->Items[1]->EquipIndex, -1) << "reading never equips";
    EXPECT_EQ(inventory->GetItemDataText(), "QX0,QX1,|1,1,|12,-1,|0,-1,");

    LogCapture log;
    inventory->SetItemsFromText("QX2,|1,|-1,");  // three sections: untouched
    EXPECT_EQ(inventory->Items.size(), 2u);
    // Each column is judged by itself. QX2 is added with count 1, QX9 names no item and is skipped
    // with its 4, and QX0 has a count that is no number, so the ammo stays at 1.
    inventory->AddItemFromText("QX2,QX9,QX0,|1,4,abc,|-1,-1,-1,");
    EXPECT_EQ(inventory->GetItemDataText(), "QX0,QX1,QX2,|1,1,1,|12,-1,-1,|0,-1,-1,");
    inventory->SetItemsFromText("|||");
    EXPECT_TRUE(inventory->Items.empty());
    EXPECT_EQ(inventory->GetItemDataText(), "|||");
}

// The equipment text has one value per slot, five in all: the catalogue index of the item shown
// there, or -1. The helmet has index 2 and goes into slot 1, hence -1,2,-1,-1,-1.
TEST_F(CharacterInventoryTest, EquipmentTextWrittenAndApplied) {
    inventory->AddItemByItemData(Helmet(), 1, -1, -1);
    EXPECT_EQ(inventory->GenStickerTextData(), "-1,2,-1,-1,-1,");
    // Here -1 empties slot 1 and 1 puts a rifle in slot 2. The text ends after three values, and
    // slots 3 and 4 stay empty.
    inventory->onReceivedStickers("-1,-1,1,");
    EXPECT_EQ(inventory->GenStickerTextData(), "-1,-1,1,-1,-1,");
    // Unlike -1, which clears a slot, these values leave it alone, so slot 2 keeps its rifle
    // although its value is junk.
    inventory->onReceivedStickers("7,999,junk,-3");
    EXPECT_EQ(inventory->GenStickerTextData(), "-1,-1,1,-1,-1,") << "values naming no item change nothing";
    Slot(2)->Visible(false);
    EXPECT_EQ(inventory->GenStickerTextData(), "-1,-1,-1,-1,-1,") << "a hidden holster reads -1";
}

// The result has five values whatever comes in: short texts are filled up with -1 and long ones
// cut. An index stays only where the item fits the slot, so in the first case the helmet (2) is
// kept in slot 1 but not in slot 2, and the rifle (1) is refused in slot 4.
TEST_F(CharacterInventoryTest, EquipmentTextFromClientsIsSanitised) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"1,2,2,1,1,", "1,2,-1,1,-1,"},
        {"-1,5,-1,-1,", "-1,-1,-1,-1,-1,"},
        {"", "-1,-1,-1,-1,-1,"},
        {"0,0,0,0,0,0,0,0,", "-1,-1,-1,-1,-1,"},
        {"abc,2,,x", "-1,2,-1,-1,-1,"},
    };
    for (const auto& c : cases) EXPECT_EQ(inventory->SanitizeStickerText(c.in), c.out) << c.in;
    inventory->CmdUpdateOtherInventory("1,2,2,1,1,");
    EXPECT_EQ(inventory->StickerTextData.Get(), "1,2,-1,1,-1,");
    // Clears the mark left by the first command, so any bit seen afterwards would come from the
    // repeated one.
    inventory->ClearDirtyBits();
    inventory->CmdUpdateOtherInventory("1,2,-1,1,-1,");
    EXPECT_EQ(inventory->DirtyBits(), 0u) << "the text already stored sends nothing";
}

// Nothing is added here; one frame is enough for the default item to appear.
TEST_F(CharacterInventoryTest, HandsShowTheDefaultItemWhenEmpty) {
    world.Advance(0.02f);
    ASSERT_NE(inventory->FPSEquipment.Get(), nullptr);
    EXPECT_EQ(inventory->FPSEquipment->gameObject().name(), "Hands");
}

// A tag is the number of rounds left in the gun: 12 loads 12, -1 stands for none recorded and
// gives the full 30, 99 is cut to 30, and -5 becomes 0.
TEST_F(CharacterInventoryTest, TakingAWeaponLoadsItsRoundsFromTheTag) {
    struct Case {
        int tag;
        int ammo;
    } cases[] = {{12, 12}, {-1, 30}, {99, 30}, {-5, 0}};
    for (const auto& c : cases) {
        inventory->RemoveAllItem();
        auto r = inventory->AddItemByItemDataNoLimit(Rifle(), 1, c.tag, -1);
        // The no-limit add does not equip, so the rifle needs a slot before it can be taken into
        // the hands.
        inventory->EquipItemByCollector(r);
        inventory->ToggleUseEquipped(r);
        auto* gun = dynamic_cast<FPSWeaponEquipment*>(inventory->FPSEquipment.Get());
        ASSERT_NE(gun, nullptr);
        EXPECT_EQ(gun->Ammo, c.ammo) << c.tag;
        EXPECT_TRUE(r->InUse);
        EXPECT_EQ(gun->ItemIndex, 1);
        EXPECT_FALSE(Slot(0)->IsEmpty()) << "the hands slot shows the rifle";
        EXPECT_FALSE(Slot(2)->IsVisible) << "its holster is hidden";
    }
}

// The old rifle is added without being equipped because that is the one a received gun replaces.
// Its replacement then finds slot 2 free.
TEST_F(CharacterInventoryTest, AReceivedUniqueGunDropsTheUnequippedOne) {
    auto r1 = inventory->AddItemByItemDataNoLimit(Rifle(), 1, -1, -1);  // not equipped
    LogCapture log;
    inventory->ReceiveItem(ReceivedItem{"QX1", 20, 1});
    EXPECT_TRUE(log.Contains("Drop from inventory Rifle"));
    ASSERT_EQ(inventory->Items.size(), 1u);
    EXPECT_NE(inventory->Items[0], r1);
    EXPECT_EQ(inventory->Items[0]->NumTag, 20);
    EXPECT_EQ(inventory->Items[0]->EquipIndex, 2) << "the new one equips itself";
    inventory->ReceiveItem(ReceivedItem{"QX77", -1, 1});
    inventory->ReceiveItem(ReceivedItem{"QX0", -1, 0});
    EXPECT_EQ(inventory->Items.size(), 1u) << "unknown items and empty counts add nothing";
}

// The missing item creates no entry and uses up no shortcut, so the rifle, third in the kit, gets
// shortcut 1.
TEST_F(CharacterInventoryTest, StarterKitFillsShortcutsAndArmsTheFirstWeapon) {
    inventory->StarterItems = {{{"test/Ammo"}, 60}, {{"test/Missing"}, 1}, {{"test/Rifle"}, 1}};
    inventory->SetupStarterItem();
    ASSERT_EQ(inventory->Items.size(), 2u);
    EXPECT_EQ(inventory->Items[0]->Shortcut, 0);
    EXPECT_EQ(inventory->Items[1]->Shortcut, 1);
    EXPECT_TRUE(inventory->Items[1]->InUse);
    EXPECT_NE(dynamic_cast<FPSWeaponEquipment*>(inventory->FPSEquipment.Get()), nullptr);
}

// Looks only at root objects and skips those already marked for destruction, which can stay in the
// list for a while.
int CountNamed(World& world, const std::string& name) {
    int n = 0;
    for (GameObject* root : world.RootObjects())
        if (root->name() == name && !root->IsBeingDestroyed()) ++n;
    return n;
}

TEST_F(CharacterInventoryTest, OthersSeeShotsOnTheWeaponInTheHands) {
    auto r = inventory->AddItemByItemData(Rifle(), 1, -1, -1);
    inventory->ToggleUseEquipped(r);
    ASSERT_NE(inventory->TDEquipment.Get(), nullptr);
    world.Advance(0.02f);
    inventory->EquipmentOnAction(Vector3(0, 0, 1), 2, 20, 5);
    EXPECT_EQ(CountNamed(world, "Tracer"), 0) << "several pellets: no tracers";
    inventory->EquipmentOnAction(Vector3(0, 0, 1), 1, 20, 5);
    EXPECT_EQ(CountNamed(world, "Tracer"), 1);
    Transform& weapon = inventory->TDEquipment->transform();
    // Flashes are children of the weapon, so they are counted here and not with CountNamed, which
    // finds tracers among the root objects.
    auto flashes = [&] {
        int n = 0;
        for (Transform* c : weapon.children()) n += c->gameObject().name() == "Flash" && !c->gameObject().IsBeingDestroyed();
        return n;
    };
    // The two-pellet shot and the single one each leave a flash, although only the second left a
    // tracer.
    EXPECT_EQ(flashes(), 2) << "a muzzle flash for every shot";
    world.Advance(2.1f);
    world.Advance(0.02f);
    EXPECT_EQ(flashes(), 0) << "flashes go after two seconds";
}

// With one side empty the swap becomes a plain move. Three things must change together: the
// entry's EquipIndex, the slot it enters and the slot it leaves.
TEST_F(CharacterInventoryTest, MovingAWeaponToAnEmptySlotEmptiesTheOldOne) {
    auto r = inventory->AddItemByItemData(Rifle(), 1, -1, -1);
    ASSERT_EQ(r->EquipIndex, 2);
    inventory->SwapEquppedSticker(Slot(3), Slot(2));
    EXPECT_EQ(r->EquipIndex, 3);
    EXPECT_TRUE(Slot(2)->IsEmpty());
    EXPECT_FALSE(Slot(3)->IsEmpty());
    EXPECT_EQ(Slot(3)->ItemIndex, 1);
}

}  // namespace
