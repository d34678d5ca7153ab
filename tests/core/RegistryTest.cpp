/*
 * Tests the registry through which game code finds its managers, together with the level table,
 * the preloader, the skins and scene switching. Most tests load one shared boot scene, whose
 * managers fill the registry's slots during the load, and then reach them through the Korvo
 * accessors. A slot reads as absent once its object is destroyed, so the order of destroying,
 * flushing and reading matters. Several tests also advance a frame, because some of the managers'
 * work is done only then.
 */
#include "CoreFixture.h"
#include "core/GameManager.h"
#include "core/KorvoManager.h"
#include "core/LevelManager.h"
#include "core/StyleManager.h"
#include "match/NetworkGameplayManager.h"
#include "support/LogCapture.h"

namespace {

// The data is chosen for the lookups below: presets 0 and 2 share the scene island, Arena gives no
// MinimapSize so that the default shows, and there is no opponent or network manager. The
// preloader is a separate root object that starts inactive and is named by its path.
const char* kBoot = R"({"objects": [
  {"name": "Managers", "components": [
    {"type": "KorvoManager", "TargetFrameRate": 30, "IsMobile": true},
    {"type": "GameManager"},
    {"type": "LevelManager", "Preloader": "/Loading", "LevelPresets": [
      {"LevelName": "Island", "SceneName": "island", "MinimapSize": 1000},
      {"LevelName": "Arena", "SceneName": "arena", "Type": "Sandbox"},
      {"LevelName": "Island again", "SceneName": "island"}]},
    {"type": "StyleManager", "Skins": [{"Name": "First"}, {"Name": "Second"}]}]},
  {"name": "Loading", "active": false}]})";

class Registry : public CoreFixture {};

TEST_F(Registry, StartUpFillsPresentManagersAndLeavesTheRestEmpty) {
    ASSERT_TRUE(world.LoadSceneFromText("boot", kBoot));
    EXPECT_TRUE(Korvo::gameManager());
    EXPECT_TRUE(Korvo::levelManager());
    EXPECT_FALSE(Korvo::aiManager()) << "no opponent manager in this scene";
    EXPECT_FALSE(Korvo::gameNetwork());
    EXPECT_FALSE(Korvo::NetworkGameplay());
    EXPECT_TRUE(Korvo::IsMobile());
    EXPECT_EQ(Korvo::GameKeyVersion(), Korvo::Version());
    // The 30 comes from TargetFrameRate in the boot text, so this shows the setting reached the
    // world.
    EXPECT_EQ(world.targetFrameRate(), 30);
}

TEST_F(Registry, DestroyedManagerReadsAsAbsent) {
    world.LoadSceneFromText("boot", kBoot);
    ASSERT_TRUE(Korvo::levelManager());
    // The object is destroyed at the flush, so the slot is checked only after it.
    world.Destroy(Korvo::levelManager().AsComponent());
    world.FlushDestroyed();
    EXPECT_FALSE(Korvo::levelManager());
    EXPECT_EQ(Korvo::levelManager().Get(), nullptr);
}

TEST_F(Registry, GameManagerSurvivesSceneLoadsAndLoadsTheUserName) {
    // The name is stored before the scene loads, so it is already there when the game manager
    // reads it.
    Prefs::SetString("user_name", "Mira");
    world.LoadSceneFromText("boot", kBoot);
    world.Advance(0.02f);
    GameManager* gm = Korvo::gameManager().Get();
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ(gm->UserName, "Mira");
    gm->UserName = "Jun";
    gm->UpdateProfile();
    EXPECT_EQ(Prefs::GetString("user_name"), "Jun");
    // Loading an empty scene removes whatever is not marked to be kept, so finding the same
    // pointer afterwards proves the manager survived and was not created again.
    world.LoadSceneFromText("island", R"({"objects": []})");
    EXPECT_EQ(Korvo::gameManager().Get(), gm) << "kept across the load";
    EXPECT_EQ(world.Find("Loading"), nullptr) << "the rest of the boot scene is gone";
}

TEST_F(Registry, FirstRunWithoutAStoredNameLeavesItEmpty) {
    world.LoadSceneFromText("boot", kBoot);
    world.Advance(0.02f);
    EXPECT_EQ(Korvo::gameManager()->UserName, "");
    EXPECT_EQ(Korvo::gameManager()->PlayerNetID, -1);
    EXPECT_EQ(Korvo::gameManager()->BotMax, 20);
}

// Three presets make 0 to 2 the valid indices; -1 and 3 on either side give null.
TEST_F(Registry, LevelTableLookups) {
    world.LoadSceneFromText("boot", kBoot);
    LevelManager* levels = Korvo::levelManager().Get();
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels->GetLevel(-1), nullptr);
    EXPECT_EQ(levels->GetLevel(3), nullptr);
    ASSERT_NE(levels->GetLevel(1), nullptr);
    EXPECT_EQ(levels->GetLevel(1)->Type, LevelType::Sandbox);
    EXPECT_FLOAT_EQ(levels->GetLevel(1)->MinimapSize, 1000.0f) << "default size";
    // The current level starts as the name of the loaded scene, and no preset uses the scene boot,
    // so there is no matching preset yet.
    EXPECT_EQ(levels->currentLevel, "boot");
    EXPECT_EQ(levels->GetCurrentLevel(), nullptr);
    // Writing the field moves the preset lookup but loads nothing, so boot still counts as the
    // loaded scene below.
    levels->currentLevel = "island";
    ASSERT_NE(levels->GetCurrentLevel(), nullptr);
    EXPECT_EQ(levels->GetCurrentLevel()->LevelName, "Island") << "the earlier of two presets wins";
    EXPECT_TRUE(levels->isSceneCurrentlyLoaded("boot"));
    EXPECT_FALSE(levels->isSceneCurrentlyLoaded("island"));

    LevelManager empty;
    EXPECT_EQ(empty.GetLevel(0), nullptr);
}

// Covers the two ways the preloader is hidden: by a scene finishing its load, and by the game
// manager's IsPlaying on a later frame.
TEST_F(Registry, PreloaderShowsForALoadAndHidesWhenPlaying) {
    world.LoadSceneFromText("boot", kBoot);
    world.DontDestroyOnLoad(&Korvo::levelManager()->gameObject());
    LevelManager* levels = Korvo::levelManager().Get();
    GameObject* preloader = levels->Preloader.Get();
    ASSERT_NE(preloader, nullptr);
    // The preloader is a root object of its own, so keeping the manager across the load does not
    // keep it too.
    world.DontDestroyOnLoad(preloader);
    levels->OnGameIsBegin();
    EXPECT_TRUE(preloader->activeSelf());
    world.LoadSceneFromText("arena", R"({"objects": []})");
    EXPECT_FALSE(preloader->activeSelf()) << "hidden when a scene finishes loading";
    EXPECT_EQ(levels->currentLevel, "arena");
    levels->OnGameIsBegin();
    // A frame passes while IsPlaying is still false, to show that the preloader stays up until
    // play begins.
    world.Advance(0.02f);
    EXPECT_TRUE(preloader->activeSelf());
    Korvo::gameManager()->IsPlaying = true;
    world.Advance(0.02f);
    EXPECT_FALSE(preloader->activeSelf());
}

// A negative index falls back to the first skin, while an index past the end gives null, so
// callers still have to check the result.
TEST_F(Registry, SkinsByIndex) {
    world.LoadSceneFromText("boot", kBoot);
    auto* style = world.FindObjectOfType<StyleManager>();
    ASSERT_NE(style, nullptr);
    ASSERT_NE(style->GetSkin(-5), nullptr);
    EXPECT_EQ(style->GetSkin(-5)->Name, "First");
    EXPECT_EQ(style->GetSkin(1)->Name, "Second");
    EXPECT_EQ(style->GetSkin(2), nullptr);
}

TEST_F(Registry, NextSceneAndSetTrue) {
    world.LoadSceneFromText("start", R"({"objects": [
      {"name": "Hidden", "active": false},
      {"name": "Switcher", "components": [{"type": "SetTrue", "go": ["/Hidden"]}]}]})");
    world.Advance(0.02f);
    EXPECT_NE(world.Find("Hidden"), nullptr);

    LogCapture log;
    world.LoadSceneFromText("boot2", R"({"objects": [{"name": "N", "components": [{"type": "NextScene", "SceneName": "nowhere"}]}]})");
    world.Advance(0.02f);
    EXPECT_EQ(log.Count(LogKind::Error, "nowhere"), 1) << "a missing next scene is reported, nothing else happens";
}

TEST_F(Registry, StaleMatchRulesDoNotBlockTheNextMatch) {
    // The slot of the match rules is a weak handle: once a match's rules are destroyed it
    // reads as absent, and the next match's rules register and set the game state again.
    world.LoadSceneFromText("boot", kBoot);
    GameObject* first = world.CreateObject("Rules1");
    // No frame is advanced before the next check, so adding the component must itself register the
    // rules and set IsPlaying.
    first->AddComponent<NetworkGameplayManager>();
    EXPECT_TRUE(Korvo::gameManager()->IsPlaying);
    world.Destroy(first);
    world.FlushDestroyed();
    EXPECT_FALSE(Korvo::NetworkGameplay());
    // Cleared by hand so that the true read below can only come from the second set of rules.
    Korvo::gameManager()->IsPlaying = false;
    auto* second = world.CreateObject("Rules2")->AddComponent<NetworkGameplayManager>();
    EXPECT_EQ(Korvo::NetworkGameplay().Get(), second);
    EXPECT_TRUE(Korvo::gameManager()->IsPlaying);
    EXPECT_FALSE(Korvo::gameManager()->IsBattleStart);
}

}  // namespace
