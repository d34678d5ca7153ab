/*
 * Checks the item catalogue against the small four-item list of the shared fixture. Loading
 * numbers the entries in list order, and lookups by identifier, name, template or index lead back
 * to those shared, inactive entries. Further tests cover objects made from the same templates in
 * the world, the firearm query sent as a message, and the network settings of catalogue copies.
 */
#include "items/ItemManager.h"

#include <gtest/gtest.h>

#include "characters/CharacterRequests.h"
#include "core/Localization.h"
#include "platform/net/NetworkIdentity.h"
#include "items/ItemEquipment.h"
#include "items/ItemsFixture.h"

namespace {

using ItemManagerTest = ItemsFixture;

TEST_F(ItemManagerTest, StampsIdentifiersAndIndicesInListOrder) {
    ASSERT_EQ(items->Count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items->GetItem(i)->ItemID, "QX" + std::to_string(i));
        EXPECT_EQ(items->GetItem(i)->ItemIndex, i);
    }
    // Identifiers are case-sensitive, and QX4 is one past the last; an identifier that is not
    // found gives -1, an index out of range gives null.
    EXPECT_EQ(items->GetIndexByID("QX2"), 2);
    EXPECT_EQ(items->GetIndexByID("QX4"), -1);
    EXPECT_EQ(items->GetIndexByID("qx2"), -1);
    EXPECT_EQ(items->GetItem(-1), nullptr);
    EXPECT_EQ(items->GetItem(4), nullptr);
    EXPECT_EQ(items->GetIndexByName("Rifle"), 1);
    EXPECT_EQ(items->GetItemDataByName("Helmet"), Helmet());
    EXPECT_EQ(items->GetItemDataByTemplate("test/Ammo"), Ammo());
    EXPECT_EQ(items->GetFPSitem(1).name, "test/RifleFPS");
    EXPECT_TRUE(items->GetFPSitem(0).empty());
}

TEST_F(ItemManagerTest, CatalogueEntriesAreSharedAndInactive) {
    GameObject* pickup = world.Instantiate("test/Rifle", Vector3(5, 0, 0));
    ItemData* world_item = pickup->GetComponent<ItemData>();
    EXPECT_EQ(world_item->ItemID, "QX1") << "a pickup carries its catalogue identifier";
    // Despite its name, the call returns the shared catalogue entry for a world item.
    EXPECT_EQ(items->CloneItemData(world_item), Rifle());
    EXPECT_EQ(items->GetItemIndexByItemData(world_item), 1);
    EXPECT_FALSE(Rifle()->gameObject().activeInHierarchy());
    EXPECT_TRUE(world.FindGameObjectsWithTag("Item").size() == 1) << "only the world pickup is found";
}

// The rifle's pose reaches its equipment part, while an item that is no firearm keeps -1.
TEST_F(ItemManagerTest, CopiesTheFirearmPoseIntoTheEquipment) {
    ASSERT_NE(Rifle()->Equipment(), nullptr);
    EXPECT_EQ(Rifle()->Equipment()->UsingType, 3);
    EXPECT_EQ(Helmet()->Equipment()->UsingType, -1);
}

// Index 1, the rifle, is the only one answered; the others are items of another kind or lie
// outside the list, the huge one included.
TEST_F(ItemManagerTest, AnswersFirearmQueriesOnlyForFirearms) {
    struct Case {
        int index;
        bool found;
    } cases[] = {{1, true}, {0, false}, {2, false}, {3, false}, {-1, false}, {4, false}, {1 << 30, false}};
    for (const auto& c : cases) {
        FirearmQuery q;
        q.ItemIndex = c.index;
        world.SendMessage(items->gameObject(), "FindFirearm", q);
        EXPECT_EQ(q.Found, c.found) << c.index;
        if (c.found) {
            EXPECT_EQ(q.Damage, 20);
            EXPECT_EQ(q.Spread, 5);
            EXPECT_FLOAT_EQ(q.Distance, 150.0f);
        }
    }
}

}  // namespace

namespace {

TEST_F(ItemManagerTest, PickupHintShowsTheLocalizedNameAndQuantity) {
    GameObject* pickup = world.Instantiate("test/Ammo", Vector3(5, 0, 0));
    ItemData* item = pickup->GetComponent<ItemData>();
    // The first value is the tag, here -1 for none; the second is the quantity shown after the x.
    item->SetupDrop(-1, 3);
    EXPECT_EQ(item->GetInfo(), Localization::Get("GetUp") + "\n" + Localization::Get("Ammo 9mm") + " x 3");
    EXPECT_EQ(item->GetQuantity(), 3);
}

}  // namespace

namespace {

TEST_F(ItemManagerTest, CatalogueCopiesAreNeverNetworkedSceneObjects) {
    // Passing true includes inactive objects, which catalogue entries are.
    auto identities = Rifle()->gameObject().GetComponentsInChildren<NetworkIdentity>(true);
    ASSERT_FALSE(identities.empty());
    for (NetworkIdentity* id : identities) {
        EXPECT_TRUE(id->ServerOnly);
        EXPECT_EQ(id->assetId, "test/Rifle") << "scene numbering skips template copies";
    }
}

}  // namespace
