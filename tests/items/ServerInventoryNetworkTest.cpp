// The server's copy of a player's inventory, over loopback with the shipped player template
// and item catalogue: a host and a remote client whose character picks items up through its
// own interaction. Every client command of the characters, inventories and items that names
// something the server's copy does not hold, or values out of bounds, is refused with one
// log line and changes nothing on any peer; honest use (throwing, a timed medkit, dropping,
// firing and reloading through the weapon's own trigger) goes through and both copies agree.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "characters/ApplyFood.h"
#include "characters/CharacterRequests.h"
#include "characters/PlayerCharacter.h"
#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "items/FPSItemThrow.h"
#include "items/FPSItemUsing.h"
#include "items/FPSWeaponEquipment.h"
#include "items/InventoryText.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/TemplateLibrary.h"
#include "support/LogCapture.h"
#include "support/NetTestBed.h"

namespace {

// A save store as the persistence part will keep one on the server: it keeps the record the
// owner sent and, applied, gives the record's inventory text (after the user id) to the list.
class TestRecordStore : public Component {
public:
    std::string record;
    void SaveToServer(const std::string& text) { record = text; }
    void GetDataFromServer(const SaveRecordQuery& q) {
        q.Answered = !record.empty();
        q.Result = record;
    }
    void ReceiveDataAndApply(const SaveRecordQuery& q) {
        auto* items = q.Character ? dynamic_cast<CharacterInventory*>(q.Character->inventory.Get()) : nullptr;
        if (items) items->SetItemsFromText(q.Text.substr(q.Text.find('^') + 1));
    }
};

}  // namespace

KORVO_COMPONENT(TestRecordStore, Base<Component>(), Message("SaveToServer", &TestRecordStore::SaveToServer),
                Message("GetDataFromServer", &TestRecordStore::GetDataFromServer),
                Message("ReceiveDataAndApply", &TestRecordStore::ReceiveDataAndApply))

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

    // The firearm in the owner's hands.
    FPSWeaponEquipment* Gun() const { return dynamic_cast<FPSWeaponEquipment*>(list->FPSEquipment.Get()); }
    // Pulls and releases the trigger of the owner's held firearm once and waits out its fire
    // rate: one shot, as a player taps the fire button.
    void Tap() {
        FPSWeaponEquipment* gun = Gun();
        ASSERT_NE(gun, nullptr);
        {
            WorldScope scope(*client->world);
            gun->Trigger();
        }
        bed.PumpFrames(1);
        {
            WorldScope scope(*client->world);
            gun->OnTriggerRelease();
        }
        bed.PumpFrames(static_cast<int>(gun->FireRate / 0.02f) + 2);
    }
    // Holds the trigger of an automatic firearm until it fired `shots` rounds.
    void HoldTrigger(int shots) {
        FPSWeaponEquipment* gun = Gun();
        ASSERT_NE(gun, nullptr);
        const int until = gun->Ammo - shots;
        for (int frame = 0; frame < 400 && gun->Ammo > until; ++frame) {
            {
                WorldScope scope(*client->world);
                gun->Trigger();
            }
            bed.PumpFrames(1);
        }
        WorldScope scope(*client->world);
        gun->OnTriggerRelease();
    }
    // Waits until the weapon in the owner's hands can fire (its draw time).
    void Draw() {
        FPSWeaponEquipment* gun = Gun();
        ASSERT_NE(gun, nullptr);
        bed.PumpFrames(static_cast<int>(std::max(gun->DrawTime, gun->FireRate) / 0.02f) + 3);
    }
    static int Refusals(const LogCapture& log) {
        int n = 0;
        for (const auto& e : log.Entries())
            if (e.kind == LogKind::Warning || e.kind == LogKind::Error) ++n;
        return n;
    }
    static std::string Lines(const LogCapture& log) {
        std::string text;
        for (const auto& e : log.Entries()) text += e.text + "\n";
        return text;
    }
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
         "parameter itemid = 1048576 outside [0, 65535]"},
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
        {"damage cast by a client, even its character's own attack",
         [&] {
             FromClient(me, &CharacterSystem::CmddoDamage, Eye(), forward, std::uint8_t(1), std::uint8_t(0), std::uint8_t(1),
                        me->Damage, me->DamageLength, me->Penetrate, me->NetID.Get(), std::uint8_t(0));
         },
         "CmddoDamage refused"},
        {"a burst of bites",
         [&] {
             for (int i = 0; i < 8; ++i)
                 FromClient(me, &CharacterSystem::CmddoOverlapDamage, Eye(), forward, me->Damage, me->DamageLength, 0.5f,
                            me->NetID.Get(), std::uint8_t(0));
         },
         "CmddoOverlapDamage refused"},
        {"reading the own record again and again",
         [&] {
             for (int i = 0; i < 3; ++i) FromClient(me, &CharacterSystem::CmdGetSaveData, serverMe->RecordKey());
         },
         "records asked for too often"},
    });

    // With the medkit in the hands.
    Hold("Medkit");
    RunRows(*this, bed, {
        {"a use already under way",
         [&] {
             FromClient(list, &CharacterInventory::CmdUseItem, medkit);
             FromClient(list, &CharacterInventory::CmdUseItem, medkit);
             FromClient(list, &CharacterInventory::CmdCancelUse);
         },
         "a use is already under way"},
        {"used again too soon",
         [&] {
             bed.PumpFrames(30);  // past the previous row's start: the second start comes too soon
             FromClient(list, &CharacterInventory::CmdUseItem, medkit);
             FromClient(list, &CharacterInventory::CmdCancelUse);
             FromClient(list, &CharacterInventory::CmdUseItem, medkit);
         },
         "used again too soon"},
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
         "parameter direction = 3 outside [-1.01, 1.01]"},
        {"a shot along a direction within the bounds that is still not a unit vector",
         [&] { FromClient(me, &CharacterSystem::CmddoDamagebyItemIndex, Eye(), Vector3(0.9f, 0.9f, 0), Index("Pistol"), std::uint8_t(3)); },
         "not a unit vector"},
        {"two shots at once: the second is faster than the pistol fires",
         [&] {
             FromClient(me, &CharacterSystem::CmddoDamagebyItemIndex, Eye(), up, Index("Pistol"), std::uint8_t(3));
             FromClient(me, &CharacterSystem::CmddoDamagebyItemIndex, Eye(), up, Index("Pistol"), std::uint8_t(4));
         },
         "shots faster than the weapon fires"},
        {"a shot with an empty magazine",
         [&] {
             // The magazine the server counts is emptied by honest shots first (past the rate).
             for (int i = serverList->LoadedRounds(Index("Pistol")); i > 0; --i) {
                 FromClient(me, &CharacterSystem::CmddoDamagebyItemIndex, Eye(), up, Index("Pistol"), std::uint8_t(3));
                 bed.PumpFrames(12);
             }
             FromClient(me, &CharacterSystem::CmddoDamagebyItemIndex, Eye(), up, Index("Pistol"), std::uint8_t(3));
         },
         "the magazine is empty"},
    });
    // The owner, which never fired those shots itself, is told its magazine is empty and
    // reloads it: both copies spend the same ammunition and count the same rounds.
    EXPECT_TRUE(bed.Pump([&] { return Gun()->Ammo == 12 && !Gun()->reloading; }, 200));
    EXPECT_TRUE(bed.Pump([&] { return serverList->CountItem(Item("9mm Ammo")) == 28; }));
    EXPECT_EQ(list->CountItem(Item("9mm Ammo")), 28);
    EXPECT_EQ(serverList->LoadedRounds(Index("Pistol")), 12);

    // A dead character: killed by a hit as any other.
    {
        WorldScope scope(host());
        serverMe->ApplyDamage(255, forward, -1, 0);
    }
    ASSERT_TRUE(bed.Pump([&] { return me->HP.Get() == 0; }));
    bed.PumpFrames(10);
    RunRows(*this, bed, {
        {"a dead character's shot",
         [&] { FromClient(me, &CharacterSystem::CmddoDamagebyItemIndex, Eye(), up, Index("Pistol"), std::uint8_t(3)); },
         "the character is dead"},
        {"a dead character's throw",
         [&] { FromClient(me, &CharacterSystem::CmdRequestThrowObject, Eye() + forward, none, grenade, forward * 10.0f); },
         "the character is dead"},
        {"a dead character's use", [&] { FromClient(list, &CharacterInventory::CmdUseItem, medkit); },
         "the character is not alive"},
        {"a dead character placing",
         [&] { FromClient(me, &CharacterSystem::CmdRequestSpawnObject, Eye() + forward, none, wall, std::string()); },
         "the character is dead"},
    });
}

TEST_F(ServerInventory, NoBiteOrDamageAPlayersClientAsksForHurtsAnyone) {
    // A second player stands right in front; whatever the bites and hits sent from the
    // client say, only the server's own characters cast such attacks.
    PlayerCharacter* victim = nullptr;
    {
        WorldScope scope(host());
        GameObject* o = host().Instantiate("characters/Player", Vector3(0, 0.05f, 1));
        victim = o->GetComponent<PlayerCharacter>();
        bed.server.manager->Spawn(o);
    }
    ASSERT_TRUE(bed.Pump([&] { return OnClient(victim) != nullptr; }));
    bed.PumpFrames(5);
    LogCapture log;
    for (int i = 0; i < 20; ++i) {
        FromClient(me, &CharacterSystem::CmddoOverlapDamage, victim->EyePoint(), Vector3(0, 0, 1), me->Damage,
                   me->DamageLength, -1.0f, me->NetID.Get(), std::uint8_t(0));
        FromClient(me, &CharacterSystem::CmddoDamage, Eye(), Vector3(0, 0, 1), std::uint8_t(1), std::uint8_t(0),
                   std::uint8_t(1), me->Damage, me->DamageLength, me->Penetrate, me->NetID.Get(), std::uint8_t(0));
        bed.PumpFrames(2);
    }
    bed.PumpFrames(10);
    EXPECT_EQ(victim->HP.Get(), victim->HPmax);
    EXPECT_EQ(log.Count("CmddoOverlapDamage refused"), 1) << "one line for the burst";
    EXPECT_EQ(log.Count("CmddoDamage refused"), 1);
}

TEST_F(ServerInventory, ARecordTheOwnerStoredItselfIsShownButGrantsNothingOnTheServer) {
    TestRecordStore* serverStore = nullptr;
    {
        WorldScope scope(host());
        serverMe->UserID = "u1";
        serverStore = host().CreateObject("Save")->AddComponent<TestRecordStore>();
        Korvo::playerSave().Set(serverStore, serverStore);
    }
    {
        WorldScope scope(*client->world);
        auto* store = client->world->CreateObject("Save")->AddComponent<TestRecordStore>();
        Korvo::playerSave().Set(store, store);
    }
    ASSERT_TRUE(bed.Pump([&] { return me->UserID.Get() == "u1"; }));
    const std::string before = Counts(*serverList);
    const int pickups = CountTagged(host(), "Item");
    // The client writes a record that holds a sniper rifle and a heap of ammunition, then
    // loads it back as a player's client does when its character appears.
    const std::string minted =
        "u1^" + InventoryText::Write({{ID("Sniper Rifle"), 1, 5, -1}, {ID("7.62mm Ammo"), 500, -1, -1}});
    FromClient(me, &CharacterSystem::CmdSaveCharacterData, minted);
    ASSERT_TRUE(bed.Pump([&] { return serverStore->record == minted; }));
    {
        WorldScope scope(*client->world);
        me->LoadCharacterData(true);
    }
    ASSERT_TRUE(bed.Pump([&] { return list->CountItem(Item("Sniper Rifle")) == 1; })) << "the owner shows its record";
    bed.PumpFrames(10);
    EXPECT_EQ(Counts(*serverList), before) << "the server's copy holds only what the server granted";
    // Dropping the rifle of the record makes nothing; the owner's list follows the server's.
    LogCapture log;
    {
        WorldScope scope(*client->world);
        list->DropItemByCollector(list->GetItemCollectorByItemIndex(Index("Sniper Rifle")), 1);
    }
    EXPECT_TRUE(bed.Pump([&] { return log.Contains("holds 0 of"); }));
    bed.PumpFrames(10);
    EXPECT_EQ(CountTagged(host(), "Item"), pickups);
    EXPECT_EQ(Counts(*serverList), before);
    {
        WorldScope scope(host());
        Korvo::playerSave().Clear();
    }
    WorldScope scope(*client->world);
    Korvo::playerSave().Clear();
}

TEST_F(ServerInventory, AMagazineFiredEmptyThroughTheTriggerReloadsOnBothCopiesAndTheServerCountsEveryRound) {
    ItemData* ammo = Item("9mm Ammo");
    const int pistol = Index("Pistol");
    Hold("Pistol");
    Draw();
    FPSWeaponEquipment* gun = Gun();
    ASSERT_NE(gun, nullptr);
    ASSERT_EQ(gun->Ammo, 12) << "the pickup's 15 rounds, at most a full magazine";
    EXPECT_EQ(serverList->LoadedRounds(pistol), 12);
    LogCapture log;
    for (int shot = 0; shot < 12; ++shot) Tap();
    EXPECT_EQ(Refusals(log), 0) << Lines(log);
    // The owner starts its reload by itself; a client that does not count shoots on by hand.
    FromClient(me, &CharacterSystem::CmddoDamagebyItemIndex, Eye(), Vector3(0, 1, 0), pistol, std::uint8_t(3));
    EXPECT_TRUE(bed.Pump([&] { return log.Contains("the magazine is empty"); }));
    // The reload on the game clock: the owner spends its ammunition, the server loads it.
    ASSERT_TRUE(bed.Pump([&] { return !gun->reloading && gun->Ammo == 12; }, 200));
    ASSERT_TRUE(bed.Pump([&] { return serverList->CountItem(ammo) == 28; }));
    EXPECT_EQ(list->CountItem(ammo), 28);
    EXPECT_EQ(serverList->LoadedRounds(pistol), 12);
    // It fires again, and the server counts those rounds too.
    log.Clear();
    for (int shot = 0; shot < 3; ++shot) Tap();
    bed.PumpFrames(5);
    EXPECT_EQ(Refusals(log), 0) << Lines(log);
    EXPECT_EQ(gun->Ammo, 9);
    EXPECT_EQ(serverList->LoadedRounds(pistol), 9);

    // The pistol dropped by a client that claims a full magazine carries the rounds the server counted.
    ItemData* dropped = nullptr;
    FromClient(list, &CharacterInventory::CmdDropitem, ID("Pistol"), 12, 1, Eye(), Quaternion(1, 0, 0, 0));
    ASSERT_TRUE(bed.Pump([&] {
        for (GameObject* o : host().FindGameObjectsWithTag("Item"))
            if (ItemData* d = o->GetComponent<ItemData>(); d && d->ItemIndex == pistol) dropped = d;
        return dropped != nullptr;
    }));
    EXPECT_EQ(dropped->GetNumTag(), 9);
    EXPECT_TRUE(bed.Pump([&] { return list->CountItem(Item("Pistol")) == 0; })) << "the owner's list follows";
}

TEST_F(ServerInventory, FastSwitchingEndsWithTheServersHandsAsTheOwnersAndTheShotCounts) {
    const int pistol = Index("Pistol");
    LogCapture log;
    {
        // Far faster than the server takes holds: the knife, the grenade and the pistol in turn.
        WorldScope scope(*client->world);
        for (int i = 0; i < 30; ++i)
            for (const char* name : {"Knife", "Frag Grenade", "Pistol"})
                list->ToggleUseEquipped(list->GetItemCollectorByItemIndex(Index(name)));
    }
    ASSERT_EQ(list->HeldItemIndex(), pistol);
    EXPECT_TRUE(bed.Pump([&] { return serverList->HeldItemIndex() == pistol; }, 100));
    Draw();
    Tap();
    bed.PumpFrames(5);
    EXPECT_EQ(serverList->LoadedRounds(pistol), 11) << "the shot was taken";
    EXPECT_EQ(Refusals(log), 0) << Lines(log);
}

TEST_F(ServerInventory, EachFirearmKeepsItsOwnFireRateAcrossSwaps) {
    PickUp("items/SMG", 1);
    PickUp("items/SniperRifle", 1);
    ASSERT_TRUE(bed.Pump([&] { return serverList->CountItem(Item("SMG")) == 1 && serverList->CountItem(Item("Sniper Rifle")) == 1; }));
    const int smg = Index("SMG"), sniper = Index("Sniper Rifle");
    Hold("Sniper Rifle");
    Draw();
    LogCapture log;
    Tap();
    ASSERT_EQ(serverList->LoadedRounds(sniper), 4);
    // Straight to the SMG: its own rate, not the sniper's long one.
    Hold("SMG");
    Draw();
    const int loaded = serverList->LoadedRounds(smg);
    HoldTrigger(7);
    bed.PumpFrames(5);
    EXPECT_EQ(serverList->LoadedRounds(smg), loaded - 7);
    EXPECT_EQ(Refusals(log), 0) << Lines(log);

    // Swapping back and forth does not reset a weapon's own interval: a sniper shot right after
    // its last one, by a client that swapped away and back, is refused.
    Hold("Sniper Rifle");
    Draw();
    {
        WorldScope scope(*client->world);
        Gun()->Trigger();
        Gun()->OnTriggerRelease();
    }
    ASSERT_TRUE(bed.Pump([&] { return serverList->LoadedRounds(sniper) == 3; }));
    Hold("SMG");
    Hold("Sniper Rifle");
    log.Clear();
    FromClient(me, &CharacterSystem::CmddoDamagebyItemIndex, Eye(), Vector3(0, 1, 0), sniper, std::uint8_t(3));
    EXPECT_TRUE(bed.Pump([&] { return log.Contains("shots faster than the weapon fires"); }, 20));
    EXPECT_EQ(serverList->LoadedRounds(sniper), 3);
}

TEST_F(ServerInventory, HonestThrowsDropsAndTradesLeaveBothCopiesAlike) {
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

    // Trade with the open container: units put in leave both copies, units taken out are
    // granted by the server.
    {
        WorldScope scope(*client->world);
        list->AddItemByCollectorSync(list->GetItemCollectorByItemIndex(Index("9mm Ammo")), 5, -1);
    }
    EXPECT_EQ(list->CountItem(Item("9mm Ammo")), 20);
    ASSERT_TRUE(bed.Pump([&] { return serverBox->CountItem(Item("9mm Ammo")) == 5; }));
    EXPECT_EQ(serverList->CountItem(Item("9mm Ammo")), 20);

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
    EXPECT_TRUE(bed.Pump([&] { return Counts(*serverList) == Counts(*list); }));
}

TEST_F(ServerInventory, AMedkitUseTheServerEndsBecauseTheCharacterWasCarriedOffLeavesTheMedkitOnBothCopies) {
    {
        WorldScope scope(host());
        serverMe->HP = 20;
    }
    ItemData* medkit = Item("Medkit");
    const float useTime = dynamic_cast<FPSItemUsing*>(medkit->FPSPrototype.Get())->UseTime;
    Hold("Medkit");
    bed.PumpFrames(60);
    auto* use = dynamic_cast<FPSItemUsing*>(list->FPSEquipment.Get());
    ASSERT_NE(use, nullptr);
    LogCapture log;
    {
        WorldScope scope(*client->world);
        use->Trigger();
        use->OnTriggerRelease();
    }
    ASSERT_TRUE(use->IsUsing());
    bed.PumpFrames(20);
    {
        // Thrown far by something else (a blast, a fall): no sprint, so the owner's use runs on.
        WorldScope scope(*client->world);
        me->transform().SetPosition(Vector3(0, 0.05f, 25));
    }
    // The owner's timer runs out first and takes its unit out ahead; the server, which saw the
    // character carried off, ends the use without effect and the unit comes back.
    // The item in the hands goes once its use has ended: read it through a handle.
    const Ref<FPSItemUsing> inHands(use);
    ASSERT_TRUE(bed.Pump([&] { return !inHands || !inHands->IsUsing() || list->CountItem(medkit) == 1; },
                         static_cast<int>(useTime / 0.02f) + 50));
    ASSERT_TRUE(bed.Pump([&] { return log.Contains("interrupted: moved"); }, 100));
    EXPECT_TRUE(bed.Pump([&] { return list->CountItem(medkit) == 2; }, 100)) << "the medkit is back on the owner";
    bed.PumpFrames(20);
    EXPECT_EQ(serverList->CountItem(medkit), 2);
    EXPECT_EQ(list->CountItem(medkit), 2);
    EXPECT_EQ(serverMe->HP.Get(), 20);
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
