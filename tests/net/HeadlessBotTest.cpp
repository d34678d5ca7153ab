// A headless bot plays through the same controls a person uses: on the arena of the shipped
// death match, the bot on Ann's client walks to the loot, takes it with the use button, takes
// a gun into its hands with the wheel, turns its view onto Bo with the look stick and fires
// until Bo falls. Everything it does reaches the server as the commands of Ann's client.

#include <gtest/gtest.h>

#include "DeathMatchSession.h"
#include "items/CharacterInventory.h"
#include "items/FPSWeaponEquipment.h"
#include "items/ItemData.h"
#include "match/NetworkGameplayManager.h"
#include "net/HeadlessPlayer.h"
#include "net/PlayersManager.h"

namespace {

class HeadlessBot : public DeathMatchSession {};

TEST_F(HeadlessBot, LootsArmsAimsAndFightsThroughThePlayerController) {
    StartMatchWithAnnAndBo();
    CharacterSystem* annHere = CharacterOf(*ann, "A-1-1");
    CharacterSystem* boThere = CharacterOf(bed.server, "B-2-2");
    ASSERT_TRUE(annHere && boThere);
    HeadlessPlayer* bot = nullptr;
    {
        WorldScope scope(*ann->world);
        bot = ann->manager->gameObject().AddComponent<HeadlessPlayer>();
    }
    // Bo stands still at his base; Ann's bot crosses the arena to him.
    ASSERT_TRUE(bed.Pump([&] { return boThere->HP.Get() == 0; }, 6000)) << "picked " << bot->picked << ", shots "
                                                                             << bot->shots;
    EXPECT_GT(bot->picked, 0);
    EXPECT_GT(bot->shots, 0);
    auto* inventory = dynamic_cast<CharacterInventory*>(annHere->inventory.Get());
    ASSERT_NE(inventory, nullptr);
    auto* held = dynamic_cast<FPSWeaponEquipment*>(inventory->FPSEquipment.Get());
    ASSERT_TRUE(held && !held->ItemUsed.empty()) << "a firearm in the hands";
    PlayersManager* registry = bed.server.world->FindObjectOfType<NetworkGameplayManager>()->playersManager.Get();
    EXPECT_EQ(registry->GetPlayerData(annHere->NetID.Get()).Score, 1) << "the kill is Ann's, through her commands";

    // The magazine runs dry with rounds to spare (in the bag, or carried by the gun itself):
    // the reload button, and the reload ends on the clock. The gun in the hands is looked up
    // each time (never kept by pointer): a bot whose gun ran dry takes another, and the one
    // put away is destroyed.
    const auto inHands = [&] { return dynamic_cast<FPSWeaponEquipment*>(inventory->FPSEquipment.Get()); };
    const auto spare = [&](FPSWeaponEquipment* held) {
        if (!held) return 0;
        ItemData* ammo = held->AmmoItem();
        return ammo ? inventory->GetItemNum(ammo) : held->AmmoHave;
    };
    ASSERT_TRUE(bed.Pump([&] { return spare(inHands()) > 0; }, 3000)) << "no gun with rounds to spare";
    // Ann's client learns of Bo's death a few frames after the server (more on a busy machine):
    // until then its bot may still hold the trigger, and a trigger on an empty magazine
    // reloads by itself. The button is what this checks, so the bot must have stopped firing.
    int lastShots = bot->shots;
    int quiet = 0;
    ASSERT_TRUE(bed.Pump([&] {
        quiet = bot->shots == lastShots ? quiet + 1 : 0;
        lastShots = bot->shots;
        return quiet >= 25 && spare(inHands()) > 0;
    }, 3000)) << "the bot keeps firing with nobody left to fight, or has no rounds to spare";
    // The magazine is emptied (again in every frame until the bot presses reload: the
    // server's copy of the list may hand the client a fresh gun meanwhile).
    const int before = bot->reloads;
    ASSERT_TRUE(bed.Pump([&] {
        if (bot->reloads > before) return true;
        if (FPSWeaponEquipment* held = inHands(); held && !held->reloading) {
            WorldScope scope(*ann->world);
            held->Ammo = 0;
        }
        return false;
    }, 600)) << "the bot never pressed reload on an empty magazine";
    FPSWeaponEquipment* gun = inHands();
    ASSERT_NE(gun, nullptr);
    const float reloadTime = gun->ReloadTime;
    EXPECT_TRUE(bed.Pump([&] {
        FPSWeaponEquipment* held = inHands();
        return held && held->Ammo > 0;
    }, static_cast<int>((reloadTime + 2.0f) / 0.02f))) << "the reload never ended";
    EXPECT_EQ(bot->reloads, before + 1);
}

}  // namespace
