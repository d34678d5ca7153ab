// Items over loopback: a host and a client, each with the same catalogue. Pickups go to the
// client that takes them and vanish everywhere; equipment reaches other peers as text.

#include <gtest/gtest.h>

#include "characters/CharacterSystem.h"
#include "items/FPSItemThrow.h"
#include "platform/device/Device.h"
#include "items/ItemsFixture.h"
#include "platform/net/NetworkIdentity.h"
#include "support/LogCapture.h"
#include "support/NetTestBed.h"

namespace {

// Prepares a world for the test bed, which uses it for host and client alike. Items travel between
// peers as indices and identifiers taken from list order, so the two sides must build the same
// list.
void SetUpItemWorld(World& world) {
    AddItemTestTemplates(world);
    // The order of the children fixes the sticker numbers: hands 0, head 1, the two back slots 2
    // and 3, view 4. The equipment test relies on head being 1.
    world.Templates().Add("test/Carrier", R"({"name": "Carrier", "components": [
        {"type": "NetworkIdentity"}, {"type": "CharacterSystem", "DestroyOnDead": false},
        {"type": "CharacterInventory", "DefaultHand": "test/Hands"}],
     "children": [
        {"name": "Hands", "components": [{"type": "ItemSticker", "equipType": "PrimaryUse"}]},
        {"name": "Head", "components": [{"type": "ItemSticker", "equipType": "Head"}]},
        {"name": "Back1", "components": [{"type": "ItemSticker", "equipType": "PrimaryGun"}]},
        {"name": "Back2", "components": [{"type": "ItemSticker", "equipType": "PrimaryGun"}]},
        {"name": "View", "components": [{"type": "ItemSticker", "equipType": "FPSItemView"}]}]})");
    world.Templates().Add("test/Box", R"({"name": "Box", "components": [
        {"type": "NetworkIdentity"}, {"type": "CharacterInventory"}]})");
    world.Templates().Add("test/Link", R"({"name": "Link", "tag": "Item", "components": [
        {"type": "NetworkIdentity"}, {"type": "LinkActive", "ItemName": "Flyer", "Link": "https://example.org/news"}]})");
    // Differs from the template above only in the scheme of its address, so a difference in
    // behaviour can come from nothing else.
    world.Templates().Add("test/PlainLink", R"({"name": "PlainLink", "tag": "Item", "components": [
        {"type": "NetworkIdentity"}, {"type": "LinkActive", "ItemName": "Flyer", "Link": "http://example.org/news"}]})");
    world.Templates().Add("test/GrenadeFPS", R"({"name": "GrenadeFPS", "components": [
        {"type": "FPSItemThrow", "Item": "weapons/Grenade", "ItemUsed": "test/Grenade", "FireRate": 0.5}]})");
    world.Templates().Add("test/Grenade", R"({"name": "GrenadeItem", "tag": "Item", "components": [
        {"type": "NetworkIdentity"}, {"type": "ItemData", "ItemName": "Frag Grenade", "ItemFPS": "test/GrenadeFPS"}]})");
    // The positions used below: 0 ammunition, 1 rifle, 2 helmet, 3 grenade, 4 and 5 the two links.
    world.LoadSceneFromText("items", R"({"objects": [{"name": "Items", "components": [{"type": "ItemManager",
        "ItemsList": ["test/Ammo", "test/Rifle", "test/Helmet", "test/Grenade", "test/Link", "test/PlainLink"]}]}]})");
    Korvo::FillByType(Korvo::itemManager(), "ItemManager");
}

// A host with a local player and one client, joined by a test bed that runs both worlds when
// pumped. Tests act inside the scope of one world and then pump until the effect shows on the
// other side.
class ItemsOverNetwork : public ::testing::Test {
protected:
    NetTestBed bed{"NetworkManager", SetUpItemWorld};
    NetTestBed::Peer* client = nullptr;
    ConnectionId clientConnection = 0;

    void SetUp() override {
        bed.StartServer(true);
        ASSERT_TRUE(bed.Pump([&] { return bed.server.manager->IsReady(kLocalConnectionId); }));
        client = &bed.AddClient();
        // Lists the templates the client may be told to spawn, before the wait below and before a
        // test spawns anything.
        client->manager->spawnPrefabs = {{"test/Carrier"}, {"test/Ammo"}, {"test/Rifle"}, {"test/Helmet"},
                                         {"test/Grenade"}, {"weapons/Grenade"}, {"test/Box"},
                                         {"test/Link"}, {"test/PlainLink"}};
        // More than one connection means the client has joined beside the host's local one. Its
        // readiness is awaited too, so the first spawn finds a peer that can receive it.
        ASSERT_TRUE(bed.Pump([&] {
            auto ids = bed.server.manager->Connections();
            return ids.size() > 1 && bed.server.manager->IsReady(ids.back());
        }));
        clientConnection = bed.server.manager->Connections().back();
    }
    World& host() { return *bed.server.world; }
    // The owner, the tag 17 and the quantity 7 are set before Spawn, so the object already carries
    // them when it is announced to the client. An owner of -1 leaves the object without a
    // controlling player.
    GameObject* SpawnOnHost(const char* templ, const Vector3& at, std::int64_t owner = -1) {
        WorldScope scope(host());
        GameObject* o = host().Instantiate(templ, at);
        if (auto* c = o->GetComponent<CharacterSystem>(); c && owner >= 0) c->NetID = static_cast<int>(owner);
        if (auto* item = o->GetComponent<ItemData>()) item->SetupDrop(17, 7);
        bed.server.manager->Spawn(o, owner);
        return o;
    }
    template <class T>
    T* OnClient(GameObject* serverSide) {
        // Finds the client's counterpart of a host object by their common network identifier,
        // pumping until it exists and has the wanted component. The result is null if that does
        // not happen in time, so callers have to check it.
        const NetworkId id = serverSide->GetComponent<NetworkIdentity>()->netId;
        T* copy = nullptr;
        bed.Pump([&] {
            NetworkIdentity* identity = client->manager->FindIdentity(id);
            return (copy = identity ? identity->GetComponent<T>() : nullptr) != nullptr;
        });
        return copy;
    }
};

TEST_F(ItemsOverNetwork, APickupTakenByAClientLandsInItsInventoryAndVanishesEverywhere) {
    GameObject* carrier = SpawnOnHost("test/Carrier", Vector3(0), clientConnection);
    GameObject* pickup = SpawnOnHost("test/Ammo", Vector3(0, 0, 1));
    auto* mine = OnClient<CharacterInventory>(carrier);
    auto* pickupCopy = OnClient<ItemData>(pickup);
    ASSERT_TRUE(mine && pickupCopy);
    EXPECT_EQ(pickupCopy->GetNumTag(), 17);
    EXPECT_EQ(pickupCopy->GetQuantity(), 7);
    // Kept aside because the pickup is destroyed before the identifier is last needed.
    const NetworkId pickupId = pickup->GetComponent<NetworkIdentity>()->netId;
    {
        // The client acts on its own copies, so its world must be the current one; the request
        // then travels to the host, which sends the item back.
        WorldScope scope(*client->world);
        mine->character->Interactive(&pickupCopy->gameObject());
    }
    ASSERT_TRUE(bed.Pump([&] { return mine->GetItemNumByIndex(0) == 7; }));
    EXPECT_EQ(mine->Items[0]->NumTag, 17);
    EXPECT_TRUE(bed.Pump([&] {
        return !bed.server.manager->FindIdentity(pickupId) && !client->manager->FindIdentity(pickupId);
    }));
}

// The near pickup is 1 m from the carrier and the far one 30 m. Only the near one is granted, and
// only once, even though it is asked for twice.
TEST_F(ItemsOverNetwork, APickupIsTakenOnceAndOnlyWithinReach) {
    GameObject* carrier = SpawnOnHost("test/Carrier", Vector3(0), clientConnection);
    GameObject* near = SpawnOnHost("test/Ammo", Vector3(0, 0, 1));
    GameObject* far = SpawnOnHost("test/Ammo", Vector3(0, 0, 30));
    auto* mine = OnClient<CharacterInventory>(carrier);
    ASSERT_TRUE(mine);
    LogCapture log;
    {
        WorldScope scope(host());
        // Held as a reference because the first request may already have destroyed the item.
        Ref<ItemData> item(near->GetComponent<ItemData>());
        host().SendMessage(*near, "Pickup", carrier);
        // A second request before the removal has taken effect is refused.
        if (ItemData* again = item.Get()) {
            again->Pickup(carrier);
            EXPECT_TRUE(log.Contains("already taken"));
        }
        host().SendMessage(*far, "Pickup", carrier);
    }
    EXPECT_TRUE(log.Contains("m away"));
    ASSERT_TRUE(bed.Pump([&] { return mine->GetItemNumByIndex(0) > 0; }));
    // Gives a wrongly granted second item time to arrive; the total must then still be 7, not 14.
    bed.PumpFrames(30);
    EXPECT_EQ(mine->GetItemNumByIndex(0), 7);
}

// The owner's claim and the host's record differ on purpose: the helmet is granted by the host,
// the rifle is added on the client alone. What other peers see must follow the host's record.
TEST_F(ItemsOverNetwork, EquipmentReachesOtherPeersWithinASecond) {
    GameObject* carrier = SpawnOnHost("test/Carrier", Vector3(0), clientConnection);
    GameObject* helmet = SpawnOnHost("test/Helmet", Vector3(0, 0, 1));
    auto* mine = OnClient<CharacterInventory>(carrier);
    auto* helmetCopy = OnClient<ItemData>(helmet);
    ASSERT_TRUE(mine && helmetCopy);
    auto* hostCopy = carrier->GetComponent<CharacterInventory>();
    {
        WorldScope scope(*client->world);
        // Made on the owner alone: nobody else sees it.
        mine->AddItemByItemData(Korvo::itemManager().Get()->GetItem(1), 1, -1, -1);
        mine->character->Interactive(&helmetCopy->gameObject());
    }
    // Waits for the granted helmet, so that the update sent next can include it.
    ASSERT_TRUE(bed.Pump([&] { return mine->GetItemNumByIndex(2) == 1; }));
    {
        WorldScope scope(*client->world);
        mine->UpdateInventoryToAll();
    }
    // Measured on the host's game clock, so the speed of the machine running the test has no
    // influence.
    const double start = host().time();
    ASSERT_TRUE(bed.Pump([&] { return hostCopy->itemStickers[1]->ItemIndex == 2; }));
    EXPECT_LE(host().time() - start, 1.0);
    EXPECT_EQ(hostCopy->StickerTextData.Get(), "-1,2,-1,-1,-1,") << "the rifle the server never granted is not shown";
    // One helmet arrives although the pickup was set up with a quantity of 7; the tag 17 comes
    // along unchanged.
    EXPECT_EQ(hostCopy->GetItemDataText(), "QX2,|1,|17,|-1,") << "the server keeps its own copy of the list";
    EXPECT_TRUE(bed.Pump([&] { return mine->GetItemNumByIndex(1) == 0; })) << "the owner's list follows the server's";
}

// Looks at root objects only and leaves out those already marked for destruction, so an object
// counts as gone as soon as its removal is decided. The name must match exactly, which keeps
// "GrenadeItem" and "GrenadeExplosion" out of a count of "Grenade".
int CountNamed(World& world, const std::string& name) {
    int n = 0;
    for (GameObject* root : world.RootObjects())
        if (root->name() == name && !root->IsBeingDestroyed()) ++n;
    return n;
}

TEST_F(ItemsOverNetwork, AThrownGrenadeFliesOnEveryPeerAndExplodes) {
    // The host's own player throws, so the throw starts on the server and the client only watches.
    GameObject* carrier = SpawnOnHost("test/Carrier", Vector3(0), kLocalConnectionId);
    auto* inventory = carrier->GetComponent<CharacterInventory>();
    FPSItemEquipment* held = nullptr;
    {
        WorldScope scope(host());
        ItemManager* items = Korvo::itemManager().Get();
        auto entry = inventory->AddItemByItemData(items->GetItem(3), 2, -1, -1);
        ASSERT_TRUE(entry);
        inventory->ToggleUseEquipped(entry);
        held = inventory->FPSEquipment.Get();
    }
    ASSERT_NE(dynamic_cast<FPSItemThrow*>(held), nullptr);
    bed.PumpFrames(30);
    {
        WorldScope scope(host());
        // No time passes between the two presses, so releasing the trigger does not help: the rate
        // of 0.5 s refuses the second throw, and the stack goes from 2 to 1.
        held->Trigger();
        held->OnTriggerRelease();
        held->Trigger();  // within the fire rate: no second throw
        EXPECT_EQ(inventory->Items[0]->Num, 1);
    }
    EXPECT_EQ(CountNamed(host(), "Grenade"), 1);
    // The client must be seen with the flying grenade first; otherwise the later wait for a count
    // of 0 would succeed at once and prove nothing.
    ASSERT_TRUE(bed.Pump([&] { return CountNamed(*client->world, "Grenade") == 1; }));
    // The grenade's fuse is three seconds; then it is gone everywhere and an explosion appears.
    EXPECT_TRUE(bed.Pump([&] { return CountNamed(*client->world, "Grenade") == 0; }, 250));
    EXPECT_EQ(CountNamed(host(), "Grenade"), 0);
    EXPECT_EQ(CountNamed(host(), "GrenadeExplosion"), 1);
}

// Calls the server commands directly on the host, the way requests from a player would reach them.
// The box starts with 10 rounds and one helmet, 2 m from the character, and its contents are
// checked after the refused and the accepted requests.
TEST_F(ItemsOverNetwork, TradeNeedsAnOpenContainerWithinReachAndTheServerGrantsWhatIsTaken) {
    GameObject* carrier = SpawnOnHost("test/Carrier", Vector3(0), kLocalConnectionId);
    GameObject* boxObject = SpawnOnHost("test/Box", Vector3(0, 0, 2));
    auto* me = carrier->GetComponent<CharacterInventory>();
    auto* box = boxObject->GetComponent<CharacterInventory>();
    WorldScope scope(host());
    ItemManager* items = Korvo::itemManager().Get();
    box->AddItemByItemData(items->GetItem(0), 10, -1, -1);
    box->AddItemByItemData(items->GetItem(2), 1, -1, -1);
    LogCapture log;

    me->CmdRemoveItemSync(0, 4);  // no open container
    me->CmdAddItemSync("QX0", 5, -1, -1);
    EXPECT_EQ(box->GetItemNum(items->GetItem(0)), 10);
    EXPECT_TRUE(log.Contains("no container is open"));

    // Opening the container is reduced to setting this link; the same request that was refused
    // above now moves 4 units, leaving 10 - 4 = 6.
    me->PeerTrade = box;
    me->CmdRemoveItemSync(0, 4);
    EXPECT_EQ(box->GetItemNum(items->GetItem(0)), 6);
    EXPECT_EQ(me->GetItemNum(items->GetItem(0)), 4) << "granted units arrive like picked-up items";
    // From here on come requests that must change nothing: indices that name no item, a count of
    // zero, three helmets at once, an identifier outside the catalogue, and a collector request
    // with 9 units. The text compared afterwards covers the box's whole content.
    me->CmdRemoveItemSync(7, 1);
    me->CmdRemoveItemSync(-1, 1);
    me->CmdAddItemSync("QX0", 0, -1, -1);
    me->CmdAddItemSync("QX2", 3, -1, -1);  // a helmet moves one at a time
    me->CmdAddItemSync("QX42", 1, -1, -1);
    me->CmdPutCollector("QX0", 9, 1, -1);
    EXPECT_EQ(box->GetItemDataText(), "QX0,QX2,|6,1,|-1,-1,|-1,-1,");
    me->CmdAddItemSync("QX0", 2, -1, -1);
    // Two of the four units held go back, so 6 + 2 = 8.
    EXPECT_EQ(box->GetItemNum(items->GetItem(0)), 8);

    // The link is still set after the move; the distance is judged when the next request arrives,
    // which is refused and clears it.
    boxObject->transform().SetPosition(Vector3(0, 0, 20));
    me->CmdRemoveItemSync(0, 1);
    EXPECT_EQ(box->GetItemNum(items->GetItem(0)), 8);
    EXPECT_FALSE(me->PeerTrade) << "the link is cut at distance";
}

// The position in a drop request comes from the player and is not used as sent: the pickup appears
// at the character, here (3, 0, 4). Of the first five requests only the one for 5 units is valid,
// so exactly one pickup may exist.
TEST_F(ItemsOverNetwork, DropsLandAtTheCharacterAndAreBounded) {
    GameObject* carrier = SpawnOnHost("test/Carrier", Vector3(3, 0, 4), kLocalConnectionId);
    auto* me = carrier->GetComponent<CharacterInventory>();
    WorldScope scope(host());
    me->AddItemByItemData(Korvo::itemManager().Get()->GetItem(0), 30, -1, -1);
    LogCapture log;
    // One more than the 30 held, the smallest excess that must be refused.
    me->CmdDropitem("QX0", -1, 31, Vector3(0), Quaternion(1, 0, 0, 0));
    EXPECT_TRUE(log.Contains("holds 30"));
    me->CmdDropitem("QX0", -1, 5, Vector3(500, 0, 500), Quaternion(2, 0, 0, 0));
    me->CmdDropitem("QX0", -1, 0, Vector3(0), Quaternion(1, 0, 0, 0));
    me->CmdDropitem("QX1", 12, 2, Vector3(0), Quaternion(1, 0, 0, 0));
    // The identifier contains a line break and angle brackets, so the refusal also shows that such
    // text is escaped before it is logged.
    me->CmdDropitem("bogus\n<b>", -1, 1, Vector3(0), Quaternion(1, 0, 0, 0));
    EXPECT_TRUE(log.Contains("outside 1-"));
    EXPECT_TRUE(log.Contains("bogus\\x0a\\x3cb\\x3e"));
    auto pickups = host().FindGameObjectsWithTag("Item");
    ASSERT_EQ(pickups.size(), 1u);
    EXPECT_LT(Math::Distance(pickups[0]->transform().position(), Vector3(3, 0, 4)), 0.01f);
    EXPECT_EQ(pickups[0]->GetComponent<ItemData>()->GetQuantity(), 5);
    // Thirty single drops without a frame between them run into the limit on how often drops are
    // accepted.
    for (int i = 0; i < 30; ++i) me->CmdDropitem("QX0", -1, 1, Vector3(0), Quaternion(1, 0, 0, 0));
    EXPECT_TRUE(log.Contains("drops sent too often"));
}

TEST_F(ItemsOverNetwork, ALinkOpensOnThePickingPlayersDeviceOnlyOverHttps) {
    std::vector<std::string> opened;
    // Replaces the real opener with a recorder. Host and client share it in this process, so
    // opening on both sides would show up as two entries.
    Device::SetUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    GameObject* carrier = SpawnOnHost("test/Carrier", Vector3(0), clientConnection);
    GameObject* link = SpawnOnHost("test/Link", Vector3(0, 0, 1));
    GameObject* plain = SpawnOnHost("test/PlainLink", Vector3(1, 0, 0));
    auto* mine = OnClient<CharacterInventory>(carrier);
    ASSERT_TRUE(mine && OnClient<ItemData>(link) && OnClient<ItemData>(plain));
    LogCapture log;
    {
        // The host handles both pickups, yet the address must open for the client that owns the
        // carrier.
        WorldScope scope(host());
        host().SendMessage(*link, "Pickup", carrier);
        host().SendMessage(*plain, "Pickup", carrier);
    }
    EXPECT_TRUE(bed.Pump([&] { return mine->Items.size() == 2; })) << "both are received like any item";
    // The recorder refers to a local list, so it has to be removed before the test returns.
    Device::SetUrlOpener({});
    // An exact comparison: one address, opened once, and the plain http one absent.
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/news"});
    EXPECT_TRUE(log.Contains("has no https address"));
}

TEST_F(ItemsOverNetwork, ABadItemIndexInARelayedShotIsIgnored) {
    GameObject* carrier = SpawnOnHost("test/Carrier", Vector3(0), clientConnection);
    auto* mine = OnClient<CharacterInventory>(carrier);
    ASSERT_TRUE(mine);
    LogCapture log;
    // Index 5 is a valid item but no firearm, 6 is one past the end of the list, and the last is
    // far outside it.
    for (int bad : {5, 6, 1 << 30}) {
        WorldScope scope(*client->world);
        mine->character->DoDamageByItemIndex(Vector3(0, 1, 0), Vector3(0, 0, 1), bad, 3);
    }
    // The shots are made on the client, so frames must pass before the host has judged them and
    // logged the refusal.
    bed.PumpFrames(20);
    EXPECT_TRUE(log.Contains("not a firearm"));
}

}  // namespace
