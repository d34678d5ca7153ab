/*
 * Runs a server-side timer that puts waves of equipment into a bot's inventory. Update restarts
 * the clock while the bot is aboard or falling, and once the wait is over calls ApplyStarterItem,
 * which moves CurrentSet on only if getNewSet succeeds. The next due time is timeTmp plus
 * TimeWait, and each wave given renews both.
 */
#include "ai/AIItemStarter.h"

#include "ai/AICharacterShooterNav.h"
#include "characters/CharacterSystem.h"
#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "items/ItemManager.h"
#include "match/CharacterSkyDriving.h"
#include "platform/log/Log.h"
#include "platform/math/Random.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "vehicles/CharacterDriver.h"
#include "vehicles/Vehicle.h"

void AIItemStarter::Start() {
    character_.Reset(GetComponent<CharacterSystem>());
    ai_.Reset(GetComponent<AICharacterShooterNav>());
    timeTmp = world().time();
    // The configured value is an upper bound: 60 gives a first wait of 30 to 60 s. The field
    // itself is overwritten, here and again by getNewSet.
    TimeWait = Random::Range(TimeWait * 0.5f, TimeWait);
}

void AIItemStarter::Update() {
    CharacterSystem* c = character_.Get();
    if (!c || !c->isServer() || CurrentSet >= static_cast<int>(ItemSets.size())) return;
    // A rider of the drop plane is armed after it lands, like a player who found nothing:
    // the wait counts from the landing.
    if (AboardOrFalling()) {
        timeTmp = world().time();
        return;
    }
    if (world().time() >= timeTmp + TimeWait) ApplyStarterItem();
}

bool AIItemStarter::AboardOrFalling() const {
    const auto* driver = GetComponent<CharacterDriver>();
    const Vehicle* vehicle = driver ? driver->CurrentVehicle.Get() : nullptr;
    if (vehicle && vehicle->NeedParachute) return true;
    const auto* sky = GetComponent<CharacterSkyDriving>();
    // Both flags count: a bot that never jumped is not held back, whatever isGrounded says.
    return sky && sky->isJumpped && !sky->isGrounded;
}

void AIItemStarter::ApplyStarterItem() {
    if (CurrentSet >= static_cast<int>(ItemSets.size())) return;
    if (getNewSet()) {
        ++CurrentSet;
        if (AICharacterShooterNav* ai = ai_.Get()) ai->Fighting = true;
    }
    // Restarted even when no wave was given, so a bot without an inventory tries again after
    // another full TimeWait, not every frame.
    timeTmp = world().time();
}

bool AIItemStarter::getNewSet() {
    CharacterSystem* c = character_.Get();
    auto* inv = c ? dynamic_cast<CharacterInventory*>(c->inventory.Get()) : nullptr;
    if (!inv || CurrentSet < 0 || CurrentSet >= static_cast<int>(ItemSets.size())) return false;
    const ItemSet& set = ItemSets[static_cast<size_t>(CurrentSet)];
    // The integer range leaves out its upper end: a NextTime of 30 gives 30 to 39 s until the
    // following wave.
    TimeWait = set.NextTime + static_cast<float>(Random::Range(0, 10));
    ItemManager* catalogue = Korvo::itemManager().Get();
    auto give = [&](const std::string& name) {
        ItemData* item = catalogue ? catalogue->GetItemDataByTemplate(name) : nullptr;
        if (!item) {
            Log::ErrorOnce("AIItemStarter/" + name, "AIItemStarter: no item \"" + name + "\" in the catalogue");
            return;
        }
        inv->AddItemByItemData(item, 1, -1, -1);
    };
    // An empty set must not reach the random pick, which would index into nothing.
    if (!set.Items.empty()) {
        if (set.RandomEquipOne) give(set.Items[static_cast<size_t>(Random::Range(0, static_cast<int>(set.Items.size())))]);
        else
            for (const std::string& name : set.Items) give(name);
    }
    inv->IsReady = true;
    // Generated after the items are added, so the text can reflect them.
    inv->CmdUpdateOtherInventory(inv->GenStickerTextData());
    return true;
}

KORVO_COMPONENT(AIItemStarter, Field("ItemSets", &AIItemStarter::ItemSets), Field("TimeWait", &AIItemStarter::TimeWait),
                Message("ApplyStarterItem", &AIItemStarter::ApplyStarterItem))
