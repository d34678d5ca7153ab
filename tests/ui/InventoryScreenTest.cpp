// The shipped inventory page on a remote client over loopback: the player drags a pickup
// from the ground grid into the inventory and drops part of a stack on the ground with the
// mouse, through the page's own cells, grids and quantity dialog. Every change goes through
// the inventory's commands, so both copies (the owner's list and the server's) must agree.

#include <gtest/gtest.h>

#include <string>

#include "characters/PlayerCharacter.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "core/Localization.h"
#include "platform/ui/UiText.h"
#include "items/CharacterInventory.h"
#include "items/ItemSticker.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiEventSystem.h"
#include "platform/ui/UiInputField.h"
#include "support/NetTestBed.h"
#include "ui/GUIItemCollector.h"
#include "ui/PlayerHUDCanvas.h"

namespace {

// Passed to the bed below as its world set-up. It puts in what the tests later reach through Korvo
// and the scene: the item catalogue behind Item(), the game manager that SetUp gives a
// PlayerNetID, and ground for the character and the pickups.
void SetUpShippedWorld(World& world) {
    // The shipped templates name these physics components only in data; referring to them
    // links their registrations into the test program.
    static void (BoxCollider::*volatile box)(const Vector3&) = &BoxCollider::SetSize;
    // The pointer variable itself is volatile, so the compiler has to store the member's address
    // although nothing is called through it. A plain unused pointer could be optimised away, and
    // the link reference with it.
    static void (SphereCollider::*volatile sphere)(float) = &SphereCollider::SetRadius;
    static void (Rigidbody::*volatile body)(float) = &Rigidbody::SetMass;
    (void)box;
    (void)sphere;
    (void)body;
    world.Instantiate("items/ItemCatalogue");
    // Follows the catalogue's instantiation, because Item() later asks Korvo::itemManager() for
    // its definitions.
    Korvo::FillByType(Korvo::itemManager(), "ItemManager");
    auto* game = world.CreateObject("GameManager")->AddComponent<GameManager>();
    Korvo::gameManager().Set(game, game);
    GameObject* floor = world.CreateObject("Floor");
    // The box is 1 high and centred at -0.5, which puts its top at y = 0. The character at 0.05
    // and the pickups at 0.3 therefore start just above it.
    floor->transform().SetPosition(Vector3(0, -0.5f, 0));
    floor->AddComponent<BoxCollider>()->SetSize(Vector3(200, 1, 200));
    // Centre() gives points in this screen space, and the same points are fed back to the event
    // system as pointer positions.
    world.screen().width = 1280;
    world.screen().height = 720;
}

// Joins a server and one remote client, gives that client a character with an inventory, and opens
// the inventory page in the client's world. Tests lay pickups on the server, act with the pointer
// on the client, then pump until both sides show the result.
class InventoryScreen : public ::testing::Test {
public:
    NetTestBed bed{"NetworkManager", SetUpShippedWorld};
    NetTestBed::Peer* client = nullptr;
    // This and the pointers around it are borrowed from the bed's worlds and are not freed here.
    // serverMe and serverList live in the server's world, list and hud in the client's.
    PlayerCharacter* serverMe = nullptr;
    CharacterInventory* serverList = nullptr;
    CharacterInventory* list = nullptr;
    GameObject* hud = nullptr;

    // The order matters: server ready, client ready, character spawned, client copy found, its
    // inventory ready, and then the HUD. Each wait guards the step after it, and a failed ASSERT
    // ends the set-up there.
    void SetUp() override {
        bed.StartServer(true);
        ASSERT_TRUE(bed.Pump([&] { return bed.server.manager->IsReady(kLocalConnectionId); }));
        client = &bed.AddClient();
        client->manager->spawnPrefabs = {{"characters/Player"}};
        // The size test is needed because the server's local connection is already ready. With
        // that one alone in the list, back() would return it and the wait would end before the
        // client had joined.
        ASSERT_TRUE(bed.Pump([&] {
            auto ids = bed.server.manager->Connections();
            return ids.size() > 1 && bed.server.manager->IsReady(ids.back());
        }));
        const ConnectionId connection = bed.server.manager->Connections().back();
        {
            // The block keeps the server's world current for the spawn and gives it up before the
            // client is pumped.
            WorldScope scope(host());
            GameObject* o = host().Instantiate("characters/Player", Vector3(0, 0.05f, 0));
            serverMe = o->GetComponent<PlayerCharacter>();
            // The connection number serves as the character's NetID, and further down as
            // PlayerNetID in the client's game manager, so both name the same player.
            serverMe->NetID = static_cast<int>(connection);
            bed.server.manager->Spawn(o, connection);
            serverList = o->GetComponent<CharacterInventory>();
        }
        PlayerCharacter* me = OnClient(serverMe);
        ASSERT_NE(me, nullptr);
        // The character holds its inventory through another type; the cast yields null if it is
        // not a CharacterInventory, and the next assertion catches that.
        list = dynamic_cast<CharacterInventory*>(me->inventory.Get());
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(bed.Pump([&] { return list->IsReady; }));
        // Stays in force to the end of SetUp, so the game manager lookup, the HUD and its message
        // all use the client's world.
        WorldScope scope(mine());
        Korvo::gameManager()->PlayerNetID = static_cast<int>(connection);
        hud = mine().Instantiate("ui/PlayerHUD");
        ASSERT_NE(hud, nullptr);
        // The tests send Drag, Click, Hover and keys to the event system themselves, so its own
        // input processing is switched off.
        UiEventSystem::Of(mine()).processInput = false;
        // The inventory key's message.
        mine().SendMessage(*hud, "TogglePanelByName", std::string("Inventory"));
        bed.PumpFrames(2);
    }

    World& host() { return *bed.server.world; }
    World& mine() { return *client->world; }

    // Finds the client's counterpart of a server component by the network id both objects share.
    // It pumps until the object has arrived and carries a T, and returns null if that never
    // happens, so callers must check.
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

    // Looks the definition up in the server's world. The tests hand the result to the client's
    // list as well and compare it with a slot's Definition() by pointer.
    ItemData* Item(const char* name) {
        WorldScope scope(host());
        return Korvo::itemManager()->GetItemDataByName(name);
    }
    // A pickup on the server beside the player.
    ItemData* Lay(const char* templ, int quantity) {
        WorldScope scope(host());
        // About 0.85 units from the character on the ground plane (0.6 along both x and z).
        GameObject* o = host().Instantiate(templ, Vector3(0.6f, 0.3f, 0.6f));
        auto* pickup = o->GetComponent<ItemData>();
        // The quantity is set before Spawn, so the pickup already has it when it goes onto the
        // network.
        pickup->SetupDrop(-1, quantity);
        bed.server.manager->Spawn(o);
        return pickup;
    }
    // Counts pickups whose stack is exactly this size: after 15 of 40 are dropped, asking for 15
    // finds one and asking for 40 finds none. Objects already being destroyed are skipped, since
    // they can still be found for a while.
    int ServerPickups(const std::string& itemName, int quantity) {
        int n = 0;
        for (GameObject* o : host().FindGameObjectsWithTag("Item"))
            if (auto* p = o->GetComponent<ItemData>(); p && !o->IsBeingDestroyed() && p->GetQuantity() == quantity &&
                                                        p->ItemID == Item(itemName.c_str())->ItemID)
                ++n;
        return n;
    }

    // The cells of a grid of the inventory page ("Ground" or "Own"), and where things are.
    std::vector<GUIItemCollector*> Cells(const char* grid) {
        std::vector<GUIItemCollector*> out;
        Transform* content = hud->transform().Find(std::string("Inventory/Panel/") + grid + "/Grid/Content");
        // A missing grid reads as an empty one, so a pumped condition just keeps waiting.
        if (!content) return out;
        for (Transform* child : content->children())
            if (auto* cell = child->gameObject().GetComponent<GUIItemCollector>(); cell && !child->gameObject().IsBeingDestroyed())
                out.push_back(cell);
        return out;
    }
    // Returns the first cell showing the item, or null. Cells without a definition are passed
    // over. The tests ask again after pumping instead of keeping a cell, as the grids change with
    // the inventory.
    GUIItemCollector* CellOf(const char* grid, const char* itemName) {
        for (GUIItemCollector* cell : Cells(grid))
            if (cell->Definition() && cell->Definition()->ItemName == itemName) return cell;
        return nullptr;
    }
    Vector2 Centre(const char* path) {
        Transform* t = hud->transform().Find(path);
        // An unknown path gives a point outside the screen instead of a null dereference.
        return t ? RectTransform::ScreenRectOf(t->gameObject()).center() : Vector2(-1, -1);
    }
    Vector2 Centre(const Component* c) { return RectTransform::ScreenRectOf(c->gameObject()).center(); }
    void Drag(const Vector2& from, const Vector2& to) {
        WorldScope scope(mine());
        UiEventSystem::Of(mine()).Drag(from, to, 6);
    }
};

TEST_F(InventoryScreen, DraggingFromTheGroundPicksUpAndDroppingPartOfAStackLeavesTheRest) {
    Lay("items/9mmAmmo", 40);
    ASSERT_TRUE(bed.Pump([&] { return CellOf("Ground", "9mm Ammo") != nullptr; })) << "the ground grid lists the pickup";
    GUIItemCollector* ground = CellOf("Ground", "9mm Ammo");
    EXPECT_EQ(ground->Type, "Ground");

    // Onto the free part of the inventory grid.
    Drag(Centre(ground), Centre("Inventory/Panel/Own/Grid"));
    // The client's list and the server's are both awaited, because a change reaches them at
    // different moments.
    ASSERT_TRUE(bed.Pump([&] { return list->CountItem(Item("9mm Ammo")) == 40 && serverList->CountItem(Item("9mm Ammo")) == 40; }))
        << list->GetItemDataText();
    ASSERT_TRUE(bed.Pump([&] { return CellOf("Own", "9mm Ammo") && !CellOf("Ground", "9mm Ammo"); }))
        << "the grids follow the inventory and the ground";
    EXPECT_EQ(ServerPickups("9mm Ammo", 40), 0);

    // The stack onto the ground grid asks how many; 15 of 40 go down.
    Drag(Centre(CellOf("Own", "9mm Ammo")), Centre("Inventory/Panel/Ground/Grid"));
    Transform* dialog = hud->transform().Find("Inventory/DropDialog");
    ASSERT_TRUE(dialog && dialog->gameObject().activeSelf()) << "a stack asks how many";
    auto* number = hud->transform().Find("Inventory/DropDialog/Box/Number")->gameObject().GetComponent<UiInputField>();
    // The dialog proposes the whole stack.
    EXPECT_EQ(number->text, "40");
    {
        WorldScope scope(mine());
        UiEventSystem& events = UiEventSystem::Of(mine());
        events.Click(Centre("Inventory/DropDialog/Box/Number"));
        // Two presses clear the two digits of "40"; with one, typing 15 would leave "415".
        events.PressKey(KeyCode::Backspace);
        events.PressKey(KeyCode::Backspace);
        events.TypeText("15");
        events.Click(Centre("Inventory/DropDialog/Box/Ok"));
    }
    // Checked without pumping: the click on Ok closes the dialog at once, while the drop itself
    // still has to cross the network.
    EXPECT_FALSE(dialog->gameObject().activeSelf());
    ASSERT_TRUE(bed.Pump([&] {
        return serverList->CountItem(Item("9mm Ammo")) == 25 && list->CountItem(Item("9mm Ammo")) == 25 &&
               ServerPickups("9mm Ammo", 15) == 1;
    })) << list->GetItemDataText();
    // A separate wait, since the cells may follow the lists some frames later.
    ASSERT_TRUE(bed.Pump([&] {
        GUIItemCollector* left = CellOf("Own", "9mm Ammo");
        return left && left->Item->Num == 25 && CellOf("Ground", "9mm Ammo");
    })) << "both grids show the split";
}

TEST_F(InventoryScreen, AGroundItemDroppedOnASlotIsWornThereAndComesBackToTheListWhenTakenOff) {
    Lay("items/HelmetLv1", 1);
    ASSERT_TRUE(bed.Pump([&] { return CellOf("Ground", "Helmet Lv.1") != nullptr; }));
    Drag(Centre(CellOf("Ground", "Helmet Lv.1")), Centre("Inventory/Panel/Equipment/Head"));
    ItemData* helmet = Item("Helmet Lv.1");
    ASSERT_TRUE(bed.Pump([&] {
        // The entry is null until the pickup arrives, and an EquipIndex of -1 means carried but
        // not worn.
        auto entry = list->GetItemCollectorByItemIndex(helmet->ItemIndex);
        return entry && entry->EquipIndex != -1 && serverList->CountItem(helmet) == 1;
    })) << "picked up and worn";
    // A worn helmet hides from the carried list and shows in its slot.
    bed.PumpFrames(3);
    EXPECT_EQ(CellOf("Own", "Helmet Lv.1"), nullptr);
    auto* slot = hud->transform().Find("Inventory/Panel/Equipment/Head")->gameObject().GetComponent<GUIItemCollector>();
    ASSERT_TRUE(slot->HasEntry());
    EXPECT_EQ(slot->Definition(), helmet);
    // The server's instance wears it in the same slot (what every other peer is shown).
    auto serverHead = [&] {
        // Gives the worn item's index, -1 for an empty head slot and -2 when no head slot exists,
        // so the failure text tells the last two apart.
        for (const auto& ref : serverList->itemStickers)
            if (const ItemSticker* s = ref.Get(); s && s->equipType == EquipType::Head) return s->IsEmpty() ? -1 : s->ItemIndex;
        return -2;
    };
    EXPECT_TRUE(bed.Pump([&] { return serverHead() == helmet->ItemIndex; })) << "server head slot " << serverHead();

    // From the slot onto the carried grid: taken off and listed again.
    Drag(Centre(slot), Centre("Inventory/Panel/Own/Grid"));
    ASSERT_TRUE(bed.Pump([&] { return CellOf("Own", "Helmet Lv.1") != nullptr; }));
    EXPECT_EQ(list->GetItemCollectorByItemIndex(helmet->ItemIndex)->EquipIndex, -1);
    EXPECT_TRUE(bed.Pump([&] { return serverHead() == -1; })) << "server head slot " << serverHead();

    // A single item goes down without asking.
    Drag(Centre(CellOf("Own", "Helmet Lv.1")), Centre("Inventory/Panel/Ground/Grid"));
    EXPECT_FALSE(hud->transform().Find("Inventory/DropDialog")->gameObject().activeSelf());
    ASSERT_TRUE(bed.Pump([&] { return serverList->CountItem(helmet) == 0 && ServerPickups("Helmet Lv.1", 1) == 1; }));
}

TEST_F(InventoryScreen, TooltipsShowDetailsAfterARestAndActionsOnAClick) {
    Lay("items/Bandage", 3);
    ASSERT_TRUE(bed.Pump([&] { return CellOf("Ground", "Bandage") != nullptr; }));
    Drag(Centre(CellOf("Ground", "Bandage")), Centre("Inventory/Panel/Own/Grid"));
    ASSERT_TRUE(bed.Pump([&] { return CellOf("Own", "Bandage") && serverList->CountItem(Item("Bandage")) == 3; }));
    // Kept as a point, not a cell, so it stays usable while frames pass.
    const Vector2 cell = Centre(CellOf("Own", "Bandage"));
    UiEventSystem& events = UiEventSystem::Of(mine());
    Transform* details = hud->transform().Find("Inventory/Details/Panel");
    Transform* actions = hud->transform().Find("Inventory/Actions/Panel");

    // The details wait for the pointer to rest 0.2 s.
    {
        WorldScope scope(mine());
        events.Hover(cell);
    }
    // Five frames of 0.02 s make 0.1 s, short of the 0.2 s rest; the ten after them bring it to
    // 0.3 s.
    bed.PumpFrames(5);
    EXPECT_FALSE(details->gameObject().activeSelf()) << "0.1 s: not yet";
    bed.PumpFrames(10);
    ASSERT_TRUE(details->gameObject().activeSelf());
    EXPECT_EQ(hud->transform().Find("Inventory/Details/Panel/Header")->gameObject().GetComponent<UiText>()->text,
              Localization::Get("Bandage"));
    {
        WorldScope scope(mine());
        events.Hover(Centre("Inventory/Panel/Equipment/Title"));
    }
    bed.PumpFrames(1);
    EXPECT_FALSE(details->gameObject().activeSelf()) << "gone when the pointer leaves";

    // A click opens the actions of a carried entry; Drop on a stack asks how many, and
    // Cancel leaves everything as it was.
    {
        WorldScope scope(mine());
        events.Click(cell);
    }
    bed.PumpFrames(1);
    ASSERT_TRUE(actions->gameObject().activeSelf());
    // The panel has one group of actions for carried entries and another for ground ones, and just
    // the matching group may show.
    EXPECT_TRUE(hud->transform().Find("Inventory/Actions/Panel/Inventory")->gameObject().activeSelf());
    EXPECT_FALSE(hud->transform().Find("Inventory/Actions/Panel/Ground")->gameObject().activeSelf());
    {
        WorldScope scope(mine());
        events.Click(Centre("Inventory/Actions/Panel/Inventory/Drop"));
    }
    bed.PumpFrames(1);
    EXPECT_FALSE(actions->gameObject().activeSelf());
    Transform* dialog = hud->transform().Find("Inventory/DropDialog");
    ASSERT_TRUE(dialog->gameObject().activeSelf());
    {
        WorldScope scope(mine());
        events.Click(Centre("Inventory/DropDialog/Box/Cancel"));
    }
    // That nothing happens cannot be waited for, so 30 frames (0.6 s) give a wrongly sent drop
    // time to show up in the counts.
    bed.PumpFrames(30);
    EXPECT_FALSE(dialog->gameObject().activeSelf());
    EXPECT_EQ(serverList->CountItem(Item("Bandage")), 3);
    EXPECT_EQ(list->CountItem(Item("Bandage")), 3);
    EXPECT_EQ(ServerPickups("Bandage", 3) + ServerPickups("Bandage", 1), 0);
}

}  // namespace
