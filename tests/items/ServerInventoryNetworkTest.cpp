// The server's copy of a player's inventory, over loopback with the shipped player template
// and item catalogue: a host and a remote client whose character picks items up through its
// own interaction. Every client command of the characters, inventories and items that names
// something the server's copy does not hold, or values out of bounds, is refused with one
// log line and changes nothing on any peer; honest use (throwing, a timed medkit, dropping,
// spending ammunition) goes through and both copies agree.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "characters/ApplyFood.h"
#include "characters/PlayerCharacter.h"
#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "items/FPSItemThrow.h"
#include "items/FPSItemUsing.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/TemplateLibrary.h"
#include "support/LogCapture.h"
#include "support/NetTestBed.h"

namespace {

void SetUpShippedWorld(World& world) {
    // The shipped templates name these physics components only in data; referring to them
    // links their registrations into the test program.
    static void (BoxCollider::*volatile box)(const Vector3&) = &BoxCollider::SetSize;
    static void (SphereCollider::*volatile sphere)(float) = &SphereCollider::SetRadius;
    static void (Rigidbody::*volatile body)(float) = &Rigidbody::SetMass;
    (void)box;
    (void)sphere;
    (void)body;
    // A container as the storage Part will make one: an inventory on a networked object.
    world.Templates().Add("test/Box", R"({"name": "Box", "components": [
        {"type": "NetworkIdentity"}, {"type": "CharacterInventory"}]})");
    world.Instantiate("items/ItemCatalogue");
    Korvo::FillByType(Korvo::itemManager(), "ItemManager");
    GameObject* floor = world.CreateObject("Floor");
    floor->transform().SetPosition(Vector3(0, -0.5f, 0));
    floor->AddComponent<BoxCollider>()->SetSize(Vector3(200, 1, 200));
}

int CountTagged(World& world, const char* tag) {
    int n = 0;
    for (GameObject* o : world.FindGameObjectsWithTag(tag))
        if (!o->IsBeingDestroyed() && o->activeInHierarchy()) ++n;
    return n;
}

int CountNamed(World& world, const std::string& name) {
    int n = 0;
    for (GameObject* root : world.RootObjects())
        if (root->name() == name && !root->IsBeingDestroyed()) ++n;
    return n;
}

class ServerInventory : public ::testing::Test {
public:
    NetTestBed bed{"NetworkManager", SetUpShippedWorld};
    NetTestBed::Peer* client = nullptr;
    ConnectionId connection = 0;
    PlayerCharacter* serverMe = nullptr;       // the server's character of the remote player
    PlayerCharacter* me = nullptr;             // the same character on the client
    CharacterInventory* serverList = nullptr;  // the server's copy
    CharacterInventory* list = nullptr;        // the owner's list
    CharacterInventory* serverBox = nullptr;
    CharacterInventory* box = nullptr;

    void SetUp() override {
        bed.StartServer(true);
        ASSERT_TRUE(bed.Pump([&] { return bed.server.manager->IsReady(kLocalConnectionId); }));
        client = &bed.AddClient();
        client->manager->spawnPrefabs = {{"characters/Player"}, {"test/Box"}, {"weapons/Grenade"}};
        ASSERT_TRUE(bed.Pump([&] {
            auto ids = bed.server.manager->Connections();
            return ids.size() > 1 && bed.server.manager->IsReady(ids.back());
        }));
        connection = bed.server.manager->Connections().back();
        {
            WorldScope scope(host());
            GameObject* o = host().Instantiate("characters/Player", Vector3(0, 0.05f, 0));
            serverMe = o->GetComponent<PlayerCharacter>();
            serverMe->NetID = static_cast<int>(connection);
            bed.server.manager->Spawn(o, connection);
            serverList = o->GetComponent<CharacterInventory>();
            GameObject* b = host().Instantiate("test/Box", Vector3(0, 0, 2));
            serverBox = b->GetComponent<CharacterInventory>();
            bed.server.manager->Spawn(b);
        }
        me = OnClient(serverMe);
        box = OnClient(serverBox);
        ASSERT_TRUE(me && box);
        list = dynamic_cast<CharacterInventory*>(me->inventory.Get());
        ASSERT_NE(list, nullptr);
        // The starter kit (a knife) is in the hands on both sides, and the server knows it.
        ASSERT_TRUE(bed.Pump([&] { return serverList->HeldItemIndex() == Index("Knife") && list->IsReady; }));
        {
            WorldScope scope(host());
            serverBox->AddItemByItemData(Item("Bandage"), 4, -1, -1);
        }
        // Everything else the player gets, it picks up itself.
        PickUp("items/FragGrenade", 3);
        PickUp("items/Medkit", 2);
        PickUp("items/9mmAmmo", 40);
        PickUp("items/Pistol", 1, 15);
        ASSERT_TRUE(bed.Pump([&] {
            return list->CountItem(Item("9mm Ammo")) == 40 && list->CountItem(Item("Pistol")) == 1 &&
                   list->CountItem(Item("Frag Grenade")) == 3 && list->CountItem(Item("Medkit")) == 2;
        })) << list->GetItemDataText();
        ASSERT_TRUE(bed.Pump([&] { return Counts(*serverList) == Counts(*list); }));
        // The container is open on both sides, as the storage Part links them.
        {
            WorldScope scope(host());
            serverList->PeerTrade = serverBox;
        }
        {
            WorldScope scope(*client->world);
            list->PeerTrade = box;
        }
    }

    World& host() { return *bed.server.world; }
    ItemManager* Catalogue() const { return Korvo::itemManager().Get(); }
    ItemData* Item(const char* name) const {
        WorldScope scope(*bed.server.world);
        return Korvo::itemManager().Get()->GetItemDataByName(name);
    }
    int Index(const char* name) const { return Item(name)->ItemIndex; }
    std::string ID(const char* name) const { return Item(name)->ItemID; }

    template <class T>
    T* OnClient(T* serverSide) {
        const NetworkId id = serverSide->gameObject().template GetComponent<NetworkIdentity>()->netId;
        T* copy = nullptr;
        bed.Pump([&] {
            NetworkIdentity* identity = client->manager->FindIdentity(id);
            return (copy = identity ? identity->template GetComponent<T>() : nullptr) != nullptr;
        });
        return copy;
    }

    // A pickup beside the player on the server, taken by the client through its interaction.
    void PickUp(const char* templ, int quantity, int numtag = -1) {
        ItemData* pickup = nullptr;
        {
            WorldScope scope(host());
            GameObject* o = host().Instantiate(templ, Vector3(0.5f, 0.5f, 0.5f));
            pickup = o->GetComponent<ItemData>();
            pickup->SetupDrop(numtag, quantity);
            bed.server.manager->Spawn(o);
        }
        ItemData* copy = OnClient(pickup);
        ASSERT_NE(copy, nullptr);
        WorldScope scope(*client->world);
        me->Interactive(&copy->gameObject());
    }

    // The counts of a list, without the owner's arrangement.
    static std::string Counts(const CharacterInventory& l) {
        std::string s;
        for (const auto& e : l.Items)
            if (e->Item) s += e->Item->ItemID + "x" + std::to_string(e->Num) + " ";
        return s;
    }

    // Takes the entry of `name` into the hands on the owner, and waits until the server knows.
    void Hold(const char* name) {
        {
            WorldScope scope(*client->world);
            list->ToggleUseEquipped(list->GetItemCollectorByItemIndex(Index(name)));
        }
        ASSERT_TRUE(bed.Pump([&] { return serverList->HeldItemIndex() == Index(name); })) << name;
    }

    struct State {
        std::string serverItems, ownerItems, serverBoxItems, ownerBoxItems, sticker;
        int hp, hpOnClient, pill, serverPickups, clientPickups, grenades, held;
        bool operator==(const State&) const = default;
    };
    State Snapshot() {
        return {Counts(*serverList),
                Counts(*list),
                serverBox->GetItemDataText(),
                box->GetItemDataText(),
                serverList->StickerTextData.Get(),
                serverMe->HP.Get(),
                me->HP.Get(),
                serverMe->Pill.Get(),
                CountTagged(host(), "Item"),
                CountTagged(*client->world, "Item"),
                CountNamed(host(), "Grenade"),
                serverList->HeldItemIndex()};
    }

    template <class B, class C, class... P, class... A>
    void FromClient(B* behaviour, void (C::*fn)(P...), A&&... args) {
        WorldScope scope(*client->world);
        behaviour->Send(fn, std::forward<A>(args)...);
    }

    Vector3 Eye() const { return serverMe->EyePoint(); }
};

void PrintTo(const ServerInventory::State& s, std::ostream* os) {
    *os << "server [" << s.serverItems << "] owner [" << s.ownerItems << "] box " << s.serverBoxItems << " / "
        << s.ownerBoxItems << " hp " << s.hp << "/" << s.hpOnClient << " pill " << s.pill << " pickups "
        << s.serverPickups << "/" << s.clientPickups << " grenades " << s.grenades << " held " << s.held;
}

struct Row {
    const char* name;
    std::function<void()> send;
    const char* expect;  // a part of the one refusal line
};

void RunRows(ServerInventory& t, NetTestBed& bed, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bed.PumpFrames(3);
        const auto before = t.Snapshot();
        LogCapture log;
        row.send();
        bed.PumpFrames(12);
        EXPECT_EQ(t.Snapshot(), before);
        int lines = 0;
        std::string text;
        for (const auto& e : log.Entries())
            if (e.kind == LogKind::Warning || e.kind == LogKind::Error) {
                ++lines;
                text += e.text + "\n";
            }
        EXPECT_EQ(lines, 1) << text;
        EXPECT_TRUE(log.Contains(row.expect)) << row.expect << " in:\n" << text;
    }
}

TEST_F(ServerInventory, EveryClientCommandRefusesWhatTheServerCopyDoesNotAllowAndChangesNothing) {
    ItemData* far = nullptr;
    {
        WorldScope scope(host());
        serverMe->HP = 40;
        serverMe->UserID = "u1";
        GameObject* o = host().Instantiate("items/Bandage", Vector3(0, 0.5f, 30));
        far = o->GetComponent<ItemData>();
        bed.server.manager->Spawn(o);
    }
    ASSERT_NE(OnClient(far), nullptr);
    ASSERT_TRUE(bed.Pump([&] { return me->HP.Get() == 40 && me->UserID.Get() == "u1"; }));
    const NetworkId farId = far->GetComponent<NetworkIdentity>()->netId;
    const Quaternion none(1, 0, 0, 0);
    const Vector3 up(0, 1, 0);
    const Vector3 forward(0, 0, 1);
    const std::string grenade = ID("Frag Grenade"), medkit = ID("Medkit"), pistol = ID("Pistol"),
                      sniper = ID("Sniper Rifle"), ammo = ID("9mm Ammo"), wall = ID("Wooden Wall");

    // With the knife in the hands.
    RunRows(*this, bed, {
        {"a throw without the throwing item in the hands",
         [&] { FromClient(me, &CharacterSystem::CmdRequestThrowObject, Eye() + forward, none, grenade, forward * 10.0f); },
         "the throwing item is not in the hands"},
        {"a shot with a firearm that is not in the hands",
         [&] { FromClient(me, &CharacterSystem::CmddoDamagebyItemIndex, Eye(), up, Index("Pistol"), std::uint8_t(3)); },
         "not in the shooter's hands"},
        {"a shot with an index that is no firearm",
         [&] { FromClient(me, &CharacterSystem::CmddoDamagebyItemIndex, Eye(), up, 1 << 20, std::uint8_t(3)); },
         "is not a firearm"},
        {"using a consumable that is not in the hands",
         [&] { FromClient(list, &CharacterInventory::CmdUseItem, medkit); }, "the item is not in the hands"},
        {"using something that is no consumable",
         [&] { FromClient(list, &CharacterInventory::CmdUseItem, pistol); }, "is not a consumable"},
        {"healing by a chosen amount", [&] { FromClient(me, &PlayerCharacter::CmdUseheal, std::uint8_t(50)); },
         "CmdUseheal is server-only"},
        {"painkillers by a chosen amount", [&] { FromClient(me, &PlayerCharacter::CmdUsepill, std::uint8_t(50)); },
         "CmdUsepill is server-only"},
        {"dropping an item never held",
         [&] { FromClient(list, &CharacterInventory::CmdDropitem, sniper, 5, 1, Eye(), none); }, "holds 0 of"},
        {"dropping more than held",
         [&] { FromClient(list, &CharacterInventory::CmdDropitem, ammo, -1, 41, Eye(), none); }, "holds 40 of"},
        {"dropping an unknown item",
         [&] { FromClient(list, &CharacterInventory::CmdDropitem, std::string("QX999"), -1, 1, Eye(), none); },
         "unknown item"},
        {"trading in an item never held",
         [&] { FromClient(list, &CharacterInventory::CmdAddItemSync, sniper, 1, 5, -1); }, "holds 0 of"},
        {"trading in more than held",
         [&] { FromClient(list, &CharacterInventory::CmdAddItemSync, ammo, 41, -1, -1); }, "holds 40 of"},
        {"overwriting a container entry with an item never held",
         [&] { FromClient(list, &CharacterInventory::CmdPutCollector, sniper, 0, 1, 5); }, "holds 0 of"},
        {"taking out of a container entry that does not exist",
         [&] { FromClient(list, &CharacterInventory::CmdRemoveItemSync, 7, 1); }, "no entry 7"},
        {"spending an item never held", [&] { FromClient(list, &CharacterInventory::CmdSpendItem, sniper, 1); },
         "holds 0 of"},
        {"holding an item never held",
         [&] { FromClient(list, &CharacterInventory::CmdHoldItem, Index("Sniper Rifle")); }, "is not in the inventory"},
        {"placing without the placing tool in the hands",
         [&] { FromClient(me, &CharacterSystem::CmdRequestSpawnObject, Eye() + forward, none, wall, std::string()); },
         "is not in the hands"},
        {"placing far away",
         [&] {
             FromClient(me, &CharacterSystem::CmdRequestSpawnObject, Eye() + Vector3(0, 0, 20), none, wall, std::string());
         },
         "m away"},
        {"placing with overlong data",
         [&] {
             FromClient(me, &CharacterSystem::CmdRequestSpawnObject, Eye() + forward, none, wall, std::string(300, 'x'));
         },
         "bytes long"},
        {"taking a pickup out of reach",
         [&] { FromClient(me, &CharacterSystem::CmdDirectObjectInteractive, farId); }, "m away"},
        {"storing another user's record",
         [&] { FromClient(me, &CharacterSystem::CmdSaveCharacterData, std::string("u2^record")); },
         "belongs to another user"},
        {"storing an overlong record",
         [&] { FromClient(me, &CharacterSystem::CmdSaveCharacterData, "u1^" + std::string(4050, 'x')); }, "bytes long"},
        {"reading another record",
         [&] { FromClient(me, &CharacterSystem::CmdGetSaveData, std::string("u2__K_Bob")); }, "names another record"},
        {"chat lines faster than allowed",
         [&] {
             for (int i = 0; i < 4; ++i) FromClient(me, &CharacterSystem::CmdSendMessage, std::string("hello"));
         },
         "chat lines sent too often"},
        {"a bite with a damage of its own choosing",
         [&] {
             FromClient(me, &CharacterSystem::CmddoOverlapDamage, Eye(), forward, std::uint8_t(200), me->DamageLength, -1.0f,
                        7, std::uint8_t(0));
         },
         "only the character's own attack"},
    });

    // With the grenade in the hands.
    Hold("Frag Grenade");
    RunRows(*this, bed, {
        {"a throw from far away",
         [&] { FromClient(me, &CharacterSystem::CmdRequestThrowObject, Eye() + Vector3(6, 0, 0), none, grenade, forward * 10.0f); },
         "from the eye point"},
        {"a throw harder than the item can",
         [&] { FromClient(me, &CharacterSystem::CmdRequestThrowObject, Eye() + forward, none, grenade, forward * 100.0f); },
         "is more than the item's"},
        {"a throw of something that is not thrown",
         [&] { FromClient(me, &CharacterSystem::CmdRequestThrowObject, Eye() + forward, none, medkit, forward * 10.0f); },
         "is not a throwing item"},
    });

    // With the pistol in the hands: shots that hit nothing (up into the sky).
    Hold("Pistol");
    RunRows(*this, bed, {
        {"a shot from far away",
         [&] { FromClient(me, &CharacterSystem::CmddoDamagebyItemIndex, Eye() + Vector3(10, 0, 0), up, Index("Pistol"), std::uint8_t(3)); },
         "from the character's eye point"},
        {"a shot along a direction that is not a unit vector",
         [&] { FromClient(me, &CharacterSystem::CmddoDamagebyItemIndex, Eye(), up * 3.0f, Index("Pistol"), std::uint8_t(3)); },
         "not a unit vector"},
        {"two shots at once: the second is faster than the pistol fires",
         [&] {
             FromClient(me, &CharacterSystem::CmddoDamagebyItemIndex, Eye(), up, Index("Pistol"), std::uint8_t(3));
             FromClient(me, &CharacterSystem::CmddoDamagebyItemIndex, Eye(), up, Index("Pistol"), std::uint8_t(4));
         },
         "shots faster than the weapon fires"},
    });
}

TEST_F(ServerInventory, ABiteStartsAtTheServersEyePointWithTheKindsOwnCone) {
    // A second player stands right behind; a bite sent from behind it with a cone of the
    // whole sphere still looks forward from the biter's own eye point.
    PlayerCharacter* behind = nullptr;
    {
        WorldScope scope(host());
        GameObject* o = host().Instantiate("characters/Player", Vector3(0, 0.05f, -1));
        behind = o->GetComponent<PlayerCharacter>();
        bed.server.manager->Spawn(o);
        serverMe->DamageLength = 3.0f;
    }
    ASSERT_TRUE(bed.Pump([&] { return OnClient(behind) != nullptr; }));
    {
        WorldScope scope(*client->world);
        me->DamageLength = 3.0f;
    }
    bed.PumpFrames(5);
    FromClient(me, &CharacterSystem::CmddoOverlapDamage, behind->EyePoint(), Vector3(0, 0, 1), me->Damage,
               me->DamageLength, -1.0f, 7, std::uint8_t(0));
    bed.PumpFrames(10);
    EXPECT_EQ(behind->HP.Get(), behind->HPmax) << "out of the forward cone";
    FromClient(me, &CharacterSystem::CmddoOverlapDamage, Vector3(0, 0, 50), Vector3(0, 0, -1), me->Damage,
               me->DamageLength, 0.99f, 7, std::uint8_t(0));
    EXPECT_TRUE(bed.Pump([&] { return behind->HP.Get() < behind->HPmax; })) << "turned towards it, from its own eye point";
}

TEST_F(ServerInventory, HonestThrowsDropsAndSpendingLeaveBothCopiesAlike) {
    Hold("Frag Grenade");
    auto* thrower = dynamic_cast<FPSItemThrow*>(list->FPSEquipment.Get());
    ASSERT_NE(thrower, nullptr);
    bed.PumpFrames(60);  // past the grenade's fire rate since it was taken into the hands
    {
        WorldScope scope(*client->world);
        thrower->Trigger();
        thrower->OnTriggerRelease();
    }
    EXPECT_EQ(list->CountItem(Item("Frag Grenade")), 2) << "the owner's list takes the unit out at once";
    ASSERT_TRUE(bed.Pump([&] { return CountNamed(host(), "Grenade") == 1; }));
    EXPECT_EQ(serverList->CountItem(Item("Frag Grenade")), 2);

    // Dropping through the inventory: a pickup on every peer, the same count on both lists.
    const int pickupsBefore = CountTagged(host(), "Item");
    {
        WorldScope scope(*client->world);
        list->DropItemByCollector(list->GetItemCollectorByItemIndex(Index("9mm Ammo")), 15);
    }
    ASSERT_TRUE(bed.Pump([&] { return CountTagged(host(), "Item") == pickupsBefore + 1; }));
    EXPECT_EQ(serverList->CountItem(Item("9mm Ammo")), 25);
    EXPECT_EQ(list->CountItem(Item("9mm Ammo")), 25);

    // Ammunition spent by the owner (as a reload does) is spent on the server's copy too.
    {
        WorldScope scope(*client->world);
        list->RemoveItem(Item("9mm Ammo"), 10);
    }
    EXPECT_TRUE(bed.Pump([&] { return serverList->CountItem(Item("9mm Ammo")) == 15; }));

    // Trade with the open container: units put in leave both copies, units taken out are
    // granted by the server.
    {
        WorldScope scope(*client->world);
        list->AddItemByCollectorSync(list->GetItemCollectorByItemIndex(Index("9mm Ammo")), 5, -1);
    }
    EXPECT_EQ(list->CountItem(Item("9mm Ammo")), 10);
    ASSERT_TRUE(bed.Pump([&] { return serverBox->CountItem(Item("9mm Ammo")) == 5; }));
    EXPECT_EQ(serverList->CountItem(Item("9mm Ammo")), 10);

    // Requests made by hand from here on (the owner's view of a container is the storage Part's).
    FromClient(list, &CharacterInventory::CmdRemoveItemSync, 0, 3);  // the box's first entry: 4 bandages
    EXPECT_TRUE(bed.Pump([&] { return list->CountItem(Item("Bandage")) == 3; }));
    EXPECT_EQ(serverList->CountItem(Item("Bandage")), 3);
    EXPECT_EQ(serverBox->CountItem(Item("Bandage")), 1);
    {
        // A second throw straight away, bypassing the item's own timer, is refused by the server.
        LogCapture log;
        FromClient(me, &CharacterSystem::CmdRequestThrowObject, Eye() + Vector3(0, 0, 1), Quaternion(1, 0, 0, 0),
                   ID("Frag Grenade"), Vector3(0, 0, 10));
        bed.PumpFrames(10);
        EXPECT_TRUE(log.Contains("throws faster than the item allows"));
        EXPECT_EQ(serverList->CountItem(Item("Frag Grenade")), 2);
        EXPECT_EQ(list->CountItem(Item("Frag Grenade")), 2);
    }

    // A unit the owner took out ahead but the server refused comes back to the owner.
    {
        WorldScope scope(*client->world);
        list->RemoveAhead(Item("Medkit"), 1);  // as if a use had completed here
    }
    EXPECT_EQ(list->CountItem(Item("Medkit")), 1);
    FromClient(list, &CharacterInventory::CmdUseItem, ID("Medkit"));  // refused: not in the hands
    EXPECT_TRUE(bed.Pump([&] { return list->CountItem(Item("Medkit")) == 2; })) << "the owner's list follows the server's";
    EXPECT_TRUE(bed.Pump([&] { return Counts(*serverList) == Counts(*list); }));
}

TEST_F(ServerInventory, AMedkitHealsWhenItsUseCompletesAndSprintingInterruptsIt) {
    {
        WorldScope scope(host());
        serverMe->HP = 20;
    }
    ItemData* medkit = Item("Medkit");
    auto* prototype = dynamic_cast<FPSItemUsing*>(medkit->FPSPrototype.Get());
    ASSERT_NE(prototype, nullptr);
    ASSERT_GT(prototype->UseTime, 2.0f) << "the shipped medkit takes time";
    ASSERT_LT(prototype->UseMoveMult, 1.0f);
    Hold("Medkit");
    bed.PumpFrames(60);
    auto* use = dynamic_cast<FPSItemUsing*>(list->FPSEquipment.Get());
    ASSERT_NE(use, nullptr);
    {
        WorldScope scope(*client->world);
        use->Trigger();
        use->OnTriggerRelease();
    }
    EXPECT_TRUE(use->IsUsing());
    EXPECT_FLOAT_EQ(me->spdMovAtkMult, prototype->UseMoveMult) << "slowed while using";
    bed.PumpFrames(static_cast<int>(prototype->UseTime / 0.02f * 0.5f));
    EXPECT_EQ(serverMe->HP.Get(), 20) << "nothing before the use completes";
    EXPECT_EQ(serverList->CountItem(medkit), 2);
    ASSERT_TRUE(bed.Pump([&] { return serverMe->HP.Get() > 20; }, static_cast<int>(prototype->UseTime / 0.02f)));
    int heal = 0;
    {
        WorldScope scope(host());
        GameObject* effect = host().Instantiate(prototype->Item);
        heal = effect->GetComponent<ApplyFood>()->HealthPlus;
        host().Destroy(effect);
    }
    EXPECT_EQ(serverMe->HP.Get(), 20 + heal) << "the whole amount of the catalogue's effect, at once at the end";
    EXPECT_EQ(serverList->CountItem(medkit), 1);
    EXPECT_TRUE(bed.Pump([&] { return list->CountItem(medkit) == 1 && me->HP.Get() == serverMe->HP.Get(); }));
    EXPECT_FLOAT_EQ(me->spdMovAtkMult, 1.0f);
    EXPECT_EQ(list->HeldItemIndex(), Index("Knife")) << "the hands go back to the previous item";

    // The second medkit: the player sprints off mid-use, and nothing is healed or spent.
    const int hp = serverMe->HP.Get();
    Hold("Medkit");
    bed.PumpFrames(60);
    use = dynamic_cast<FPSItemUsing*>(list->FPSEquipment.Get());
    ASSERT_NE(use, nullptr);
    {
        WorldScope scope(*client->world);
        use->Trigger();
    }
    bed.PumpFrames(20);
    for (int i = 0; i < 30; ++i) {
        {
            WorldScope scope(*client->world);
            me->Sprint = true;
            me->MoveTo(Vector3(0, 0, 1));
        }
        bed.PumpFrames(1);
    }
    {
        WorldScope scope(*client->world);
        me->Sprint = false;
        me->MoveTo(Vector3(0));
    }
    EXPECT_FALSE(use->IsUsing());
    bed.PumpFrames(static_cast<int>(prototype->UseTime / 0.02f) + 20);
    EXPECT_EQ(serverMe->HP.Get(), hp);
    EXPECT_EQ(serverList->CountItem(medkit), 1);
    EXPECT_EQ(list->CountItem(medkit), 1);
}

TEST_F(ServerInventory, AUseTheOwnerNeverEndsIsRefusedWhenTheCharacterRanMeanwhile) {
    {
        WorldScope scope(host());
        serverMe->HP = 20;
    }
    ItemData* medkit = Item("Medkit");
    const float useTime = dynamic_cast<FPSItemUsing*>(medkit->FPSPrototype.Get())->UseTime;
    Hold("Medkit");
    LogCapture log;
    // A client that starts the use by hand and keeps sprinting instead of ending it.
    FromClient(list, &CharacterInventory::CmdUseItem, ID("Medkit"));
    for (int i = 0; i < static_cast<int>(useTime / 0.02f) + 50; ++i) {
        {
            WorldScope scope(*client->world);
            me->Sprint = true;
            me->MoveTo(Vector3(0, 0, 1));
        }
        bed.PumpFrames(1);
    }
    EXPECT_GT(Math::Distance(serverMe->positionSync.Get(), Vector3(0)), 10.0f) << "the server saw it run";
    EXPECT_TRUE(log.Contains("interrupted: moved"));
    EXPECT_EQ(serverMe->HP.Get(), 20);
    EXPECT_EQ(serverList->CountItem(medkit), 2);
    EXPECT_EQ(list->CountItem(medkit), 2);
}

}  // namespace
