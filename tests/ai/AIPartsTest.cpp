// The AI's parts on their own, on the manual clock: the target lists' first-request and
// refresh rules, the spawner's cap, empty template list and batch clamp, the starter kit's
// waves, and every shipped bot template: it loads with its controller, agent and kit, and
// its kit names catalogue items.

#include <gtest/gtest.h>

#include <set>

#include "../match/MatchTestSupport.h"
#include "ai/AICharacterControllerNav.h"
#include "ai/AICharacterShooterNav.h"
#include "ai/AIItemStarter.h"
#include "ai/AIManager.h"
#include "ai/EnemySpawner.h"
#include "characters/CharacterSystem.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "items/ItemManager.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/physics/BoxCollider.h"
#include "support/LogCapture.h"
#include "support/NetTestBed.h"

namespace {

// World setup shared by the plain tests and the network bed: the boot parts plus an AIManager that
// outlives scene loads and is registered where Korvo::aiManager() finds it.
void AIHost(World& world) {
    AddBootParts(world);
    GameObject* ai = world.CreateObject("AIManager");
    world.DontDestroyOnLoad(ai);
    auto* manager = ai->AddComponent<AIManager>();
    Korvo::aiManager().Set(manager, manager);
}

TEST(AIManagerTest, ListsAppearOnTheSecondRequestAndRefreshOnlyWhenAsked) {
    World world;
    WorldScope scope(world);
    AIHost(world);
    AIManager* ai = Korvo::aiManager().Get();
    world.Advance(0.02f);
    GameObject* player = world.CreateObject("P");
    player->SetTag("Player");
    // The first request for a tag yields null, so callers must cope with having no list yet; the
    // second yields one that already holds P.
    EXPECT_EQ(ai->FindTargetTag("Player"), nullptr);
    TargetCollector* list = ai->FindTargetTag("Player");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsActive);
    EXPECT_EQ(list->Targets.size(), 1u);
    EXPECT_FALSE(ai->IsPlayerAround(*player, 100.0f)) << "a player is not around itself";
    world.CreateObject("Q")->SetTag("Player");
    // Time for a refresh pass: it takes in Q, counts one refreshed list in TargetTypeCount and
    // clears IsActive, so the request is used up.
    world.Advance(0.2f);
    EXPECT_FALSE(list->IsActive);
    EXPECT_EQ(ai->TargetTypeCount, 1);
    EXPECT_EQ(list->Targets.size(), 2u);
    EXPECT_TRUE(ai->IsPlayerAround(*player, 100.0f));
    // One more pass before R exists uses up any request the IsPlayerAround check may have left, so
    // the pass after it is truly unasked.
    world.Advance(0.2f);
    // Not asked since: the next pass leaves it as it was.
    world.CreateObject("R")->SetTag("Player");
    world.Advance(0.2f);
    // No list was refreshed, so the list still holds just P and Q; R would show only after another
    // request.
    EXPECT_EQ(ai->TargetTypeCount, 0);
    EXPECT_EQ(list->Targets.size(), 2u);
}

class Spawning : public ::testing::Test {
protected:
    NetTestBed bed{"NetworkManager", AIHost};
    LogCapture log;
    World& host() { return *bed.server.world; }
    void SetUp() override {
        bed.StartServer(true, "");
        WorldScope scope(host());
        GameObject* floor = host().CreateObject("Floor");
        // The box is 1 m high and centred at -0.5, which puts its top at y = 0, the height the
        // spawned bots are checked against.
        floor->transform().SetPosition({0, -0.5f, 0});
        floor->AddComponent<BoxCollider>()->SetSize({200, 1, 200});
    }
    // Builds a spawner 10 m above the floor, so a bot left at the spawner's own height would be
    // noticed. The fields are set before the first frame runs, and two names are given so that a
    // third bot has to reuse one.
    EnemySpawner* Spawner(std::vector<TemplateRef> templates) {
        GameObject* o = host().CreateObject("EnemySpawner");
        o->transform().SetPosition({0, 10, 0});
        auto* s = o->AddComponent<EnemySpawner>();
        s->ObjectSpawn = std::move(templates);
        s->PlayerEnter = false;
        s->BotNames = {"Ash", "Birch"};
        host().Advance(0.02f);
        return s;
    }
};

TEST_F(Spawning, TheCapTheEmptyListAndTheBatchClamp) {
    WorldScope scope(host());
    EnemySpawner* empty = Spawner({});
    EXPECT_EQ(empty->Spawn(), nullptr) << "no templates: nothing, not entry 0";
    // A batch returns one entry per requested object, null where nothing was made, so its size
    // matches the request.
    EXPECT_EQ(empty->Spawn(3), (std::vector<GameObject*>{nullptr, nullptr, nullptr}));

    EnemySpawner* s = Spawner({{"ai/BotNormalRifleman"}});
    s->MaxObject = 3;
    // Five asked with a cap of three: the first three entries are filled and the last two are
    // null.
    const auto made = s->Spawn(5);
    ASSERT_EQ(made.size(), 5u);
    EXPECT_TRUE(made[0] && made[1] && made[2]);
    EXPECT_FALSE(made[3] || made[4]);
    for (GameObject* o : {made[0], made[1], made[2]}) {
        // Whole metres inside a 1 m area: the spawner's own x and z, dropped to the floor (not
        // onto the bot spawned there before).
        EXPECT_FLOAT_EQ(o->transform().position().x, 0.0f);
        EXPECT_NEAR(o->transform().position().y, 0.0f, 0.01f);
    }
    std::set<std::string> names;
    for (GameObject* o : {made[0], made[1], made[2]}) names.insert(o->GetComponent<CharacterSystem>()->UserName.Get());
    // Two names serve three bots: the third gets "Ash" again with a number added. Comparing sets
    // ignores the order but still proves that the three names differ.
    EXPECT_EQ(names, (std::set<std::string>{"Ash", "Birch", "Ash 2"}));
    host().Destroy(made[0]);
    // A frame passes so that the destroyed bot is gone before the next request; two remain under
    // the cap of three, leaving one place.
    host().Advance(0.02f);
    EXPECT_NE(s->Spawn(), nullptr) << "a removed bot frees its place";

    // The launch's request is clamped to the game's BotMax.
    Korvo::gameManager()->BotMax = 4;
    EnemySpawner* batch = Spawner({{"ai/BotEasyScout"}});
    // The call goes by method name, as text, so renaming SpawnOpponents must be matched here. Nine
    // asked with BotMax 4 gives four.
    host().SendMessage(batch->gameObject(), "SpawnOpponents", 9);
    EXPECT_EQ(batch->ObjectSpawnedCount(), 4);
    host().SendMessage(batch->gameObject(), "SpawnOpponents", -2);
    // A negative request is raised to 0. The cap is checked, not the count, because the four bots
    // of the previous call have not been destroyed.
    EXPECT_EQ(batch->MaxObject, 0);
}

// Follows one bot from unarmed to its second wave by stepping the manual clock until CurrentSet
// changes, then checks the inventory and the elapsed time.
TEST_F(Spawning, StarterKitWavesArriveOnTheClockAndLetTheBotFight) {
    WorldScope scope(host());
    EnemySpawner* s = Spawner({{"ai/BotNormalRifleman"}});
    GameObject* bot = s->Spawn();
    ASSERT_NE(bot, nullptr);
    auto* kit = bot->GetComponent<AIItemStarter>();
    auto* ai = bot->GetComponent<AICharacterShooterNav>();
    auto* inventory = bot->GetComponent<CharacterInventory>();
    ASSERT_TRUE(kit && ai && inventory);
    // The components get one frame to start before the kit's sets, its wait and the bot's passive
    // state are read.
    host().Advance(0.02f);
    ASSERT_EQ(kit->ItemSets.size(), 3u);
    EXPECT_FALSE(ai->Fighting) << "held passive until armed";
    // TimeWait 60: the first wave 30 to 60 s after creation.
    EXPECT_GE(kit->TimeWait, 30.0f);
    EXPECT_LE(kit->TimeWait, 60.0f);
    ItemData* rifle = Korvo::itemManager()->GetItemDataByTemplate("items/AssaultRifle");
    ASSERT_NE(rifle, nullptr);
    EXPECT_EQ(inventory->GetItemNum(rifle), 0);
    // At most 610 steps of 0.1 s, 61 s in all: one second beyond the longest wait, so a kit that
    // never comes fails the check below instead of looping for ever.
    for (int i = 0; i < 61 * 10 && kit->CurrentSet == 0; ++i) host().Advance(0.1f);
    EXPECT_EQ(kit->CurrentSet, 1);
    EXPECT_EQ(inventory->GetItemNum(rifle), 1);
    EXPECT_TRUE(ai->Fighting);
    // The second wave follows the first one's NextTime (40 s) plus 0 to 9 s.
    const double first = host().time();
    for (int i = 0; i < 60 * 10 && kit->CurrentSet == 1; ++i) host().Advance(0.1f);
    EXPECT_EQ(kit->CurrentSet, 2);
    // The wave is noticed only at the end of a 0.1 s step, so the 40 to 49 s range is widened by
    // one step below and two above.
    EXPECT_GE(host().time() - first, 39.9);
    EXPECT_LE(host().time() - first, 49.2);
}

// Reads the templates as loaded, without advancing a frame, so the values compared are not yet
// changed by anything that runs on the clock.
TEST(BotTemplates, EveryBotHasItsPartsAndItsKitNamesCatalogueItems) {
    World world;
    WorldScope scope(world);
    AIHost(world);
    ItemManager* catalogue = Korvo::itemManager().Get();
    ASSERT_NE(catalogue, nullptr);
    std::set<std::string> difficulties;
    for (const char* name : {"ai/BotEasyScout", "ai/BotEasyBreacher", "ai/BotNormalRifleman", "ai/BotNormalBreacher",
                             "ai/BotHardMarksman", "ai/BotHardRifleman"}) {
        GameObject* o = world.Instantiate(name);
        ASSERT_NE(o, nullptr) << name;
        EXPECT_EQ(o->tag(), "Enemy");
        auto* ai = o->GetComponent<AICharacterShooterNav>();
        // An assertion, not an expectation, because the lines below dereference the controller and
        // the kit.
        ASSERT_TRUE(ai && o->GetComponent<NavMeshAgent>() && o->GetComponent<AIItemStarter>()) << name;
        EXPECT_FALSE(o->GetComponent<CharacterInventory>()->EquipStarter) << name;
        // Accuracy and reaction time joined as text make one key per difficulty, so bots with
        // equal values fall together in the set.
        difficulties.insert(std::to_string(ai->Accuracy) + "/" + std::to_string(ai->ReactionTime));
        for (const ItemSet& set : o->GetComponent<AIItemStarter>()->ItemSets)
            for (const std::string& item : set.Items) EXPECT_NE(catalogue->GetItemDataByTemplate(item), nullptr) << item;
    }
    // Six bots share three pairs of values. Retuning one bot to new values while another keeps its
    // old pair would make four and fail here.
    EXPECT_EQ(difficulties.size(), 3u);
    // The wolf stays outside the loop: it is asked only for an AICharacterControllerNav, not for a
    // kit or the shooter's values.
    GameObject* wolf = world.Instantiate("ai/Wolf");
    ASSERT_NE(wolf, nullptr);
    EXPECT_NE(wolf->GetComponent<AICharacterControllerNav>(), nullptr);
}

}  // namespace
