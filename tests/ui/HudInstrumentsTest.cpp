// The shipped match HUD on a host that plays the shipped player character in a battle
// royale on the manual clock: the minimap and the full map place the zone's circles and the
// player to map scale, the kill badges keep to their limit, the damage flash and the health
// bar follow the character's hit points. Plus the timer text and the value bar's guards.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "characters/PlayerCharacter.h"
#include "control/ControlsOverlay.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "core/LevelManager.h"
#include "match/BattleRoyaleGamePlay.h"
#include "match/CentreOfBattle.h"
#include "match/ScoreManager.h"
#include "platform/input/ScriptedInput.h"
#include "platform/physics/BoxCollider.h"
#include "platform/store/Prefs.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiEventSystem.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiText.h"
#include "support/NetTestBed.h"
#include "net/PlayersManager.h"
#include "ui/GUIKillBadge.h"
#include "ui/GUIScoreBar.h"
#include "ui/GUITeamBar.h"
#include "ui/GUIKillBadgeManager.h"
#include "items/CharacterInventory.h"
#include "ui/Minimap.h"
#include "ui/NPCDialogManager.h"
#include "ui/PlayerHUDCanvas.h"
#include "ui/ScreenDamage.h"
#include "ui/TimerText.h"
#include "ui/ValueBar.h"

namespace {

constexpr float kMinimapSize = 1000.0f;  // metres of the level preset

void SetUpHost(World& world) {
    static void (BoxCollider::*volatile box)(const Vector3&) = &BoxCollider::SetSize;
    static void (SphereCollider::*volatile sphere)(float) = &SphereCollider::SetRadius;
    static void (Rigidbody::*volatile body)(float) = &Rigidbody::SetMass;
    (void)box;
    (void)sphere;
    (void)body;
    world.Instantiate("items/ItemCatalogue");
    Korvo::FillByType(Korvo::itemManager(), "ItemManager");
    auto* game = world.CreateObject("GameManager")->AddComponent<GameManager>();
    game->PlayerNetID = 0;
    Korvo::gameManager().Set(game, game);
    auto* levels = world.CreateObject("Levels")->AddComponent<LevelManager>();
    LevelPreset preset;
    preset.SceneName = "testisland";
    preset.MinimapSize = kMinimapSize;
    levels->LevelPresets.push_back(preset);
    levels->currentLevel = "testisland";
    Korvo::levelManager().Set(levels, levels);
    GameObject* centre = world.CreateObject("CentreOfBattle");
    centre->transform().SetPosition(Vector3(120, 0, -60));
    centre->AddComponent<CentreOfBattle>();
    GameObject* floor = world.CreateObject("Floor");
    floor->transform().SetPosition(Vector3(0, -0.5f, 0));
    floor->AddComponent<BoxCollider>()->SetSize(Vector3(1000, 1, 1000));
    world.screen().width = 1280;
    world.screen().height = 720;
}

class MatchHud : public ::testing::Test {
public:
    NetTestBed bed{"NetworkManager", SetUpHost};
    GameObject* hud = nullptr;
    PlayerCharacter* me = nullptr;

    void SetUp() override {
        bed.StartServer(true);
        ASSERT_TRUE(bed.Pump([&] { return bed.server.manager->IsReady(kLocalConnectionId); }));
        WorldScope scope(world());
        hud = world().Instantiate("ui/PlayerHUD");
        ASSERT_NE(hud, nullptr);
        UiEventSystem::Of(world()).processInput = false;
        GameObject* o = world().Instantiate("characters/Player", Vector3(200, 0.05f, -100));
        me = o->GetComponent<PlayerCharacter>();
        me->NetID = 0;
        bed.server.manager->Spawn(o, kLocalConnectionId);
        bed.PumpFrames(3);
    }

    World& world() { return *bed.server.world; }
    BattleRoyaleGamePlay* StartRules() {
        WorldScope scope(world());
        // An opponent keeps the match from ending with the player the last one alive.
        GameObject* bot = world().Instantiate("match/tests/ZoneBot", Vector3(120, 0, -60));
        bot->GetComponent<DamageManager>()->NetID = -1;
        bed.server.manager->Spawn(bot);
        GameObject* o = world().Instantiate("match/BattleRoyaleTest");
        auto* rules = o->GetComponent<BattleRoyaleGamePlay>();
        rules->CountdownToPlane = 0.2f;
        rules->DeadAreas = {{0.5f, 0.5f, 300, 0}, {40, 3, 150, 0}, {40, 3, 60, 0}};
        bed.server.manager->Spawn(o);
        return rules;
    }
    template <class T>
    T* At(const std::string& path) {
        Transform* t = hud->transform().Find(path);
        return t ? t->gameObject().GetComponent<T>() : nullptr;
    }
    bool Shown(const std::string& path) {
        Transform* t = hud->transform().Find(path);
        return t && t->gameObject().activeInHierarchy();
    }
};

// The controls overlay never covers a HUD page: a page open at start (the
// --hud-page flag) or opened with its key dismisses it.
TEST_F(MatchHud, AnOpenPageDismissesTheControlsOverlay) {
    WorldScope scope(world());
    // A HUD made with a page to open at start (the --hud-page flag), on a first start.
    world().Destroy(hud);
    bed.PumpFrames(1);
    hud = world().Instantiate("ui/PlayerHUD");
    hud->GetComponent<PlayerHUDCanvas>()->OpenAtStart = "Map";
    Prefs::DeleteKey("controls_overlay_seen");
    world().DontDestroyOnLoad(world().Instantiate("ui/PlayerControls"));
    bed.PumpFrames(3);
    auto* overlay = world().FindObjectOfType<ControlsOverlay>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(Shown("Map"));
    EXPECT_FALSE(overlay->IsShown()) << "the page opened at start";

    // Shown again (F1), then a page opened with its key.
    ScriptedInput input(world());
    input.TapKey(KeyCode::F1);
    bed.PumpFrames(2);
    ASSERT_TRUE(overlay->IsShown());
    input.TapKey(KeyCode::I);
    bed.PumpFrames(2);
    EXPECT_TRUE(Shown("Inventory"));
    EXPECT_FALSE(overlay->IsShown()) << "the I key";
    Prefs::DeleteKey("controls_overlay_seen");
}

// A storage container's dialog opens the HUD's storage page and closes it again.
TEST_F(MatchHud, TheStorageDialogOpensTheHudsStockPage) {
    WorldScope scope(world());
    auto* dialog = world().CreateObject("Dialog")->AddComponent<NPCDialogManager>();
    auto* stock = me->GetComponent<CharacterInventory>();
    ASSERT_NE(stock, nullptr);
    dialog->OpenStock(stock);
    bed.PumpFrames(1);
    EXPECT_TRUE(Shown(NPCDialogManager::kStockPage));
    dialog->CloseStock();
    bed.PumpFrames(1);
    EXPECT_FALSE(Shown(NPCDialogManager::kStockPage));
}

void ExpectNear(const Vector2& actual, const Vector2& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 0.01f) << what;
    EXPECT_NEAR(actual.y, expected.y, 0.01f) << what;
}

TEST_F(MatchHud, MapsDrawTheZoneAndThePlayerToScaleWithTheCountdown) {
    BattleRoyaleGamePlay* rules = StartRules();
    // Before the first circle shows, the zone timer counts down to it, never "0:00".
    auto* time = At<UiText>("Hud/ZoneBox/Time");
    ASSERT_NE(time, nullptr);
    ASSERT_TRUE(bed.Pump([&] { return rules->IsBattleStart.Get(); }, 1000));
    bed.PumpFrames(1);
    ASSERT_EQ(rules->currentArea, 0);
    EXPECT_EQ(time->text, TimerText::Format(rules->ZoneTimerSeconds()));
    EXPECT_EQ(time->text, "0:01") << "the first area's second to the first circle";
    ASSERT_TRUE(bed.Pump([&] { return rules->currentArea >= 1 && rules->safeArea && rules->safeArea->activeInHierarchy(); },
                         1000));
    bed.PumpFrames(1);

    // The minimap: the picture scrolls under the marker held at the centre.
    auto* mini = At<Minimap>("Hud/MiniMap");
    ASSERT_NE(mini, nullptr);
    ASSERT_TRUE(Shown("Hud/MiniMap"));
    EXPECT_EQ(mini->WorldRealSize, Vector2(kMinimapSize, kMinimapSize));
    const float w = mini->MiniMap->rectSize().x;
    const float k = w / kMinimapSize;  // interface units per metre
    const Vector3 at = me->transform().position();
    ExpectNear(mini->MiniMap->anchoredPosition, Vector2(-at.x * k, -at.z * k), "minimap picture");
    ExpectNear(mini->PlayerIndicator->anchoredPosition, Vector2(0, 0), "minimap marker");
    for (auto [image, zone] : {std::pair{mini->SafeArea.Get(), rules->safeArea.Get()},
                               std::pair{mini->DeadArea.Get(), rules->lastDeadArea.Get()}}) {
        ASSERT_TRUE(image && zone);
        EXPECT_TRUE(image->gameObject().activeSelf());
        const Vector3 p = zone->transform().position(), s = zone->transform().localScale();
        ExpectNear(image->anchoredPosition, Vector2(p.x * k, p.z * k), "circle centre");
        ExpectNear(image->rectSize(), Vector2(s.x * k, s.z * k), "circle size");
    }
    EXPECT_GT(mini->SafeArea->rectSize().x, 10.0f) << "a circle of a few hundred metres";
    const float left = rules->GetTimeToNextArea();
    ASSERT_GT(left, 1.0f);
    EXPECT_EQ(time->text, TimerText::Format(left));

    // The full map (the map key's message): the marker moves over a fixed picture.
    world().SendMessage(*hud, "TogglePanelByName", std::string("Map"));
    bed.PumpFrames(1);
    ASSERT_TRUE(Shown("Map"));
    EXPECT_FALSE(Shown("Hud/MiniMap")) << "the map page frees the pointer; the minimap goes";
    auto* full = At<Minimap>("Map/Panel/View");
    const float kf = full->MiniMap->rectSize().x / kMinimapSize;
    const Vector3 now = me->transform().position();
    ExpectNear(full->PlayerIndicator->anchoredPosition, Vector2(now.x * kf, now.z * kf), "map marker");
    ExpectNear(full->MiniMap->anchoredPosition, Vector2(0, 0), "map picture");
    const Vector3 s = rules->safeArea->transform().localScale();
    ExpectNear(full->SafeArea->rectSize(), Vector2(s.x * kf, s.z * kf), "map circle size");
    EXPECT_EQ(At<UiText>("Map/Panel/Side/Time")->text, TimerText::Format(rules->GetTimeToNextArea()));
    // The HUD's zone countdown keeps running under the map, the minimap hidden.
    const std::string before = time->text;
    ASSERT_TRUE(bed.Pump([&] { return TimerText::Format(rules->GetTimeToNextArea()) != before; }, 1000));
    bed.PumpFrames(1);
    EXPECT_EQ(time->text, TimerText::Format(rules->GetTimeToNextArea()));

    // Zooming out below 1 keeps the whole picture, centred.
    {
        WorldScope scope(world());
        Transform* zoomOut = hud->transform().Find("Map/Panel/Side/ZoomOut");
        UiEventSystem::Of(world()).Click(RectTransform::ScreenRectOf(zoomOut->gameObject()).center());
    }
    EXPECT_FLOAT_EQ(full->MapScale, 1.0f);
    world().SendMessage(*hud, "TogglePanelByName", std::string("Map"));
    bed.PumpFrames(1);
    EXPECT_FALSE(Shown("Map"));
    EXPECT_TRUE(Shown("Hud/MiniMap"));
}

TEST_F(MatchHud, KillBadgesKeepToTheLimitAndForgetBadgesDestroyedElsewhere) {
    StartRules();
    ASSERT_TRUE(bed.Pump([&] { return Korvo::gameManager()->IsBattleStart; }, 1000)) << "the battle is on";
    bed.PumpFrames(2);
    auto* badges = At<GUIKillBadgeManager>("Hud/KillBadges");
    ASSERT_NE(badges, nullptr);
    ASSERT_EQ(badges->ShowLimit, 4);
    // The player shoots six opponents dead, one after another: each kill adds a badge.
    std::vector<GUIKillBadge*> firstFour;
    for (int i = 1; i <= 6; ++i) {
        {
            WorldScope scope(world());
            GameObject* bot = world().Instantiate("characters/HumanOpponent", Vector3(120.0f + 3.0f * i, 0.05f, -60));
            auto* victim = bot->GetComponent<DamageManager>();
            victim->NetID = -1;
            bed.server.manager->Spawn(bot);
            bed.PumpFrames(2);
            victim->ApplyDamage(250, Math::Forward, me->NetID.Get(), 0);
        }
        ASSERT_TRUE(bed.Pump([&] { return badges->Badges().size() >= static_cast<size_t>(std::min(i, 4)); }, 50)) << "kill " << i;
        bed.PumpFrames(1);
        if (i == 4) firstFour = badges->Badges();
    }
    std::vector<GUIKillBadge*> shown = badges->Badges();
    ASSERT_EQ(shown.size(), 4u) << "the two oldest went at once";
    ASSERT_EQ(firstFour.size(), 4u);
    EXPECT_EQ(shown[0], firstFour[2]);
    EXPECT_EQ(shown[1], firstFour[3]);
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_LT(shown[i]->GetComponent<RectTransform>()->anchoredPosition.y,
                  shown[i - 1]->GetComponent<RectTransform>()->anchoredPosition.y)
            << "oldest on top";
    // A badge destroyed from outside leaves the list; the column closes up.
    const float secondY = shown[1]->GetComponent<RectTransform>()->anchoredPosition.y;
    {
        WorldScope scope(world());
        world().Destroy(&shown[1]->gameObject());
    }
    bed.PumpFrames(1);
    shown = badges->Badges();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(badges->badgeList.size(), 3u);
    EXPECT_FLOAT_EQ(shown[1]->GetComponent<RectTransform>()->anchoredPosition.y, secondY);
    // Each lives its LifeTime.
    bed.PumpFrames(static_cast<int>(badges->LifeTime / 0.02f) + 2);
    EXPECT_TRUE(badges->Badges().empty());
}

TEST_F(MatchHud, DamageFlashesAndTheBarsFollowHitPoints) {
    auto* flash = At<ScreenDamage>("Hud/DamageFlash");
    auto* health = At<ValueBar>("Hud/Bars/Health");
    ASSERT_TRUE(flash && health);
    ASSERT_TRUE(Shown("Hud")) << "a live character to play";
    EXPECT_FLOAT_EQ(flash->alpha, 0.0f);
    me->HP = 60;
    bed.PumpFrames(1);
    EXPECT_GT(flash->alpha, 0.5f) << "a loss flashes at once";
    EXPECT_FLOAT_EQ(health->Bar->rectSize().x, health->BarBG->rectSize().x * 0.6f);
    EXPECT_EQ(health->ValueText->text, "60");
    bed.PumpFrames(50);
    EXPECT_LT(flash->alpha, 0.01f);
    me->HP = 90;
    bed.PumpFrames(1);
    EXPECT_LT(flash->alpha, 0.01f) << "healing does not flash";
    me->HP = 0;
    bed.PumpFrames(2);
    EXPECT_FALSE(Shown("Hud")) << "no instruments over a dead character";
    EXPECT_FALSE(Shown("Hud/Crosshair/Aim"));
}

TEST_F(MatchHud, ScoreboardGroupsTheRegistryByTeamAndFollowsItWhileShown) {
    // Opened before the match rules exist, as the scores key may be.
    world().SendMessage(*hud, "TogglePanelByName", std::string("Scoreboard"));
    bed.PumpFrames(1);
    ASSERT_TRUE(Shown("Scoreboard"));
    EXPECT_TRUE(Shown("Hud/MiniMap")) << "the scoreboard leaves the controls live";
    BattleRoyaleGamePlay* rules = StartRules();
    PlayersManager* registry = nullptr;
    {
        WorldScope scope(world());
        bed.PumpFrames(1);
        registry = rules->playersManager.Get();
        ASSERT_NE(registry, nullptr);
        registry->UpdatePlayerInfo(0, 0, 1, "Ann", "A", "", true);
        registry->UpdatePlayerInfo(4, 0, 0, "Bo", "B", "", true);
        registry->UpdatePlayerInfo(5, 0, 2, "Cy", "A", "", true);
        registry->rewritePlayersData();
        // A team the registry does not list: its player is left out.
        registry->PlayerList.push_back(PlayerData{6, 3, std::string("C"), 0, std::string("Di")});
        registry->TeamsList = {"A", "B"};
    }
    auto rows = [&] {
        std::vector<std::string> out;
        Transform* list = hud->transform().Find("Scoreboard/Panel/Rows/Content");
        for (Transform* child : list->children()) {
            if (child->gameObject().IsBeingDestroyed()) continue;
            if (auto* team = child->gameObject().GetComponent<GUITeamBar>()) out.push_back("team " + team->TeamName->text);
            if (auto* row = child->gameObject().GetComponent<GUIScoreBar>())
                out.push_back(row->Name->text + " " + row->Kills->text + "/" + row->Deads->text);
        }
        return out;
    };
    bed.PumpFrames(2);
    EXPECT_EQ(rows(), (std::vector<std::string>{"team A", "Ann 0/1", "Cy 0/2", "team B", "Bo 0/0"}));
    // A kill while the board is open shows at once.
    {
        WorldScope scope(world());
        registry->AddScore(4, 1, 0);
    }
    bed.PumpFrames(2);
    EXPECT_EQ(rows(), (std::vector<std::string>{"team A", "Ann 0/1", "Cy 0/2", "team B", "Bo 1/0"}));
}

}  // namespace

TEST(TimerText, ShowsMinutesAndSecondsRoundedUp) {
    const struct {
        float seconds;
        const char* text;
    } cases[] = {{59.6f, "1:00"}, {90, "1:30"}, {5, "0:05"}, {125, "2:05"}, {0.2f, "0:01"}, {0, "0:00"}, {-3, "0:00"},
                 {std::numeric_limits<float>::quiet_NaN(), "0:00"}, {std::numeric_limits<float>::infinity(), "0:00"},
                 {1e9f, "99:59"}};
    for (const auto& c : cases) EXPECT_EQ(TimerText::Format(c.seconds), c.text) << c.seconds;
}

TEST(ValueBar, FillsItsShareOfTheBackgroundAndSurvivesAZeroMaximum) {
    World world;
    world.MakeCurrent();
    GameObject* hud = world.Instantiate("ui/PlayerHUD");
    ASSERT_NE(hud, nullptr);
    // Without a character to play the HUD hides its instruments; the bar is looked at alone.
    hud->GetComponent<PlayerHUDCanvas>()->SetEnabled(false);
    hud->transform().Find("Hud")->gameObject().SetActive(true);
    auto* bar = hud->transform().Find("Hud/Bars/Health")->gameObject().GetComponent<ValueBar>();
    const float full = bar->BarBG->rectSize().x;
    const struct {
        float value, max;
        const char* custom;
        float share;
        const char* label;
    } cases[] = {{25, 100, "", 0.25f, "25"},  {37.5f, 100, "", 0.375f, "37.5"}, {50, 0, "", 0.0f, "50"},
                 {50, -10, "", 0.0f, "50"},   {250, 100, "", 1.0f, "250"},     {-5, 100, "", 0.0f, "-5"},
                 {25, 100, "Armour", 0.25f, "Armour"}};
    for (const auto& c : cases) {
        bar->Value = c.value;
        bar->ValueMax = c.max;
        bar->CustomText = c.custom;
        world.Advance(0.02f);
        EXPECT_FLOAT_EQ(bar->Bar->rectSize().x, full * c.share) << c.value << " of " << c.max;
        EXPECT_EQ(bar->ValueText->text, c.label);
    }
}
