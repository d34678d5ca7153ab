// The item table shipped in data/templates/items: it loads without errors, every item is
// named and described in both languages, and the order (which saved identifiers depend on)
// stays as it was released.

#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/Korvo.h"
#include "items/FPSItemThrow.h"
#include "items/FPSItemUsing.h"
#include "items/FPSWeaponEquipment.h"
#include "items/ItemData.h"
#include "items/ItemEquipment.h"
#include "items/ItemManager.h"
#include "platform/physics/BoxCollider.h"
#include "platform/scene/World.h"
#include "support/LogCapture.h"

namespace {

// A key is the part of a line before the first " = ", so a value may contain the same separator.
// Lines without it are skipped. A file that cannot be opened gives an empty set, which makes the
// lookups in the test fail instead of passing unnoticed.
std::set<std::string> LocalizationKeys(const std::string& language) {
    std::set<std::string> keys;
    std::ifstream in(std::string(KORVO_DATA_DIR) + "/Localization/" + language);
    std::string line;
    while (std::getline(in, line)) {
        const auto at = line.find(" = ");
        if (at != std::string::npos) keys.insert(line.substr(0, at));
    }
    return keys;
}

// Loads the shipped catalogue into an otherwise empty world and keeps the manager for the tests.
// The member order matters: the log capture exists before anything is loaded, so load errors are
// recorded, and since members are destroyed in reverse, the scope goes before the world and the
// world before the log.
class ItemCatalogueData : public ::testing::Test {
protected:
    void SetUp() override {
        // Naming a BoxCollider function makes the linker keep the object file that registers the
        // component, and volatile stops the compiler from dropping the otherwise unused pointer.
        static void (BoxCollider::*volatile box)(const Vector3&) = &BoxCollider::SetSize;  // links its registration
        (void)box;
        scope_ = std::make_unique<WorldScope>(world);
        ASSERT_TRUE(world.LoadSceneFromText("catalogue", R"({"objects": [{"template": "items/ItemCatalogue"}]})"));
        Korvo::FillByType(Korvo::itemManager(), "ItemManager");
        items = Korvo::itemManager().Get();
        ASSERT_NE(items, nullptr);
    }
    void TearDown() override { Korvo::Reset(); }

    LogCapture log;
    World world;
    std::unique_ptr<WorldScope> scope_;
    ItemManager* items = nullptr;
};

// An item's identifier is QX plus its position, so "9mm Ammo" in ninth place is QX8. Inserting,
// removing or swapping entries would make saved identifiers point to other items; a new item
// belongs at the end of the catalogue and of this list, since the counts must match too.
TEST_F(ItemCatalogueData, LoadsCleanlyInTheReleasedOrder) {
    const char* released[] = {"Pistol", "SMG", "Assault Rifle", "Shotgun", "Sniper Rifle", "Knife", "Axe",
                              "Frag Grenade", "9mm Ammo", "5.56mm Ammo", "7.62mm Ammo", "12 Gauge Shells",
                              "Bandage", "Medkit", "Painkillers", "Canned Food", "Water Bottle", "Helmet Lv.1",
                              "Helmet Lv.2", "Vest Lv.1", "Vest Lv.2", "Small Backpack", "Large Backpack",
                              "Wooden Wall", "Wooden Floor", "Wooden Door", "Storage Box", "Fuel Can", "Wood",
                              "Stone", "Raw Meat", "Cooked Meat"};
    ASSERT_EQ(items->Count(), static_cast<int>(std::size(released)));
    for (int i = 0; i < items->Count(); ++i) {
        ASSERT_NE(items->GetItem(i), nullptr) << i;
        EXPECT_EQ(items->GetItem(i)->ItemName, released[i]) << "QX" << i;
    }
    // The count reaches back to loading in SetUp; the message prints only the first captured
    // entry, whatever its kind.
    EXPECT_EQ(log.Count(LogKind::Error), 0) << (log.Entries().empty() ? "" : log.Entries()[0].text);
}

// The name and description stored in an item are themselves the lookup keys, so changing the
// wording in a template means changing the key in both language files. The match is exact,
// including case and spaces.
TEST_F(ItemCatalogueData, EveryItemIsNamedAndDescribedInBothLanguages) {
    for (const char* language : {"DefaultLanguage", "ChineseSimplified"}) {
        const auto keys = LocalizationKeys(language);
        for (int i = 0; i < items->Count(); ++i) {
            ItemData* item = items->GetItem(i);
            EXPECT_TRUE(keys.count(item->ItemName)) << language << ": " << item->ItemName;
            EXPECT_TRUE(keys.count(item->Description)) << language << ": " << item->Description;
        }
    }
}

TEST_F(ItemCatalogueData, WeaponsArmourAndConsumablesHaveTheirParts) {
    // Returns None both for an unknown name and for an item without an equipment part, so either
    // shows up as a failed comparison instead of a null access.
    auto kind = [&](const char* name) {
        ItemData* item = items->GetItemDataByName(name);
        return item && item->Equipment() ? item->Equipment()->itemType : EquipType::None;
    };
    EXPECT_EQ(kind("Pistol"), EquipType::SecondaryGun);
    EXPECT_EQ(kind("Assault Rifle"), EquipType::PrimaryGun);
    EXPECT_EQ(kind("Knife"), EquipType::MeleeWeapon);
    EXPECT_EQ(kind("Helmet Lv.2"), EquipType::Head);
    EXPECT_EQ(kind("Vest Lv.1"), EquipType::Armor);
    EXPECT_EQ(kind("Large Backpack"), EquipType::BackPack);
    EXPECT_GT(items->GetItemDataByName("Vest Lv.2")->Equipment()->Armor,
              items->GetItemDataByName("Vest Lv.1")->Equipment()->Armor);
    // Follows the chain a reload depends on: the gun's first-person prototype names an ammunition
    // template, and that template must belong to a catalogue item that stacks. The pose number has
    // to agree between the prototype and the equipment part.
    for (const char* gun : {"Pistol", "SMG", "Assault Rifle", "Shotgun", "Sniper Rifle"}) {
        auto* fps = dynamic_cast<FPSWeaponEquipment*>(items->GetItemDataByName(gun)->FPSPrototype.Get());
        ASSERT_NE(fps, nullptr) << gun;
        ItemData* ammo = items->GetItemDataByTemplate(fps->ItemUsed.name);
        ASSERT_NE(ammo, nullptr) << gun;
        EXPECT_TRUE(ammo->Stack) << gun;
        EXPECT_EQ(items->GetItemDataByName(gun)->Equipment()->UsingType, fps->UsingType) << gun;
    }
    // The knife uses the same class as the guns; infinite ammunition and a reach of at most 3 make
    // it a melee weapon.
    auto* knife = dynamic_cast<FPSWeaponEquipment*>(items->GetItemDataByName("Knife")->FPSPrototype.Get());
    ASSERT_NE(knife, nullptr);
    EXPECT_TRUE(knife->InfinityAmmo);
    EXPECT_LE(knife->Distance, 3.0f);
    // The prototype's class decides what the trigger does, so a grenade must be a throwing item
    // and the consumables using items.
    EXPECT_NE(dynamic_cast<FPSItemThrow*>(items->GetItemDataByName("Frag Grenade")->FPSPrototype.Get()), nullptr);
    for (const char* use : {"Bandage", "Medkit", "Painkillers", "Canned Food", "Water Bottle"})
        EXPECT_NE(dynamic_cast<FPSItemUsing*>(items->GetItemDataByName(use)->FPSPrototype.Get()), nullptr) << use;
}

}  // namespace
