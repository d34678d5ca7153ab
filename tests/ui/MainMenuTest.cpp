// The shipped main menu on the real boot scene, headless, on the manual clock, driven by
// the pointer like a player: "Play" hosts a game played alone on the loopback address and
// the match starts at once: the island's battle royale with twenty bots, the plane with the
// player aboard within a minute; Esc in the match opens the game menu and "Leave" goes back
// to the main menu. The menu's level choice and web links keep to their tables.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "characters/CharacterSystem.h"
#include "control/PlayingCharacter.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "core/Languages.h"
#include "core/LevelManager.h"
#include "core/Localization.h"
#include "match/Airplane.h"
#include "match/BattleRoyaleGamePlay.h"
#include "net/GameNetwork.h"
#include "platform/device/Device.h"
#include "platform/input/ScriptedInput.h"
#include "platform/net/NetTransport.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/store/Prefs.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiText.h"
#include "support/LogCapture.h"
#include "ui/MainMenuManager.h"
#include "ui/PanelsManager.h"
#include "ui/PopUpInfo.h"
#include "ui/Popup.h"
#include "vehicles/Seat.h"
#include "MainMenuFixture.h"

namespace {

class MainMenu : public MainMenuFixture {
protected:
    // A click on the `index`th level of the shown map list.
    bool ClickLevel(std::size_t index) {
        std::vector<UiButton*> buttons;
        for (UiButton* b : world.FindObjectsOfType<UiButton>())
            if (b->gameObject().name() == "LevelButton") buttons.push_back(b);
        if (index >= buttons.size()) return false;
        Click(*buttons[index]);
        Frames(1);
        return true;
    }
    std::string Dump() const {
        std::string out;
        for (const auto& e : log.Entries())
            if (e.text.find("oot") == std::string::npos && e.text.find("Bot") == std::string::npos) out += "\n" + e.text;
        return out;
    }
    int Bots() const {
        int bots = 0;
        for (CharacterSystem* c : world.FindObjectsOfType<CharacterSystem>())
            if (c->NetID.Get() < 0 && c->CompareTag("Enemy")) ++bots;
        return bots;
    }
};

TEST_F(MainMenu, PlayPutsANewcomerInThePlaneOfAnIslandBattleAgainstTwentyBots) {
    const MainMenuManager* menu = world.FindObjectOfType<MainMenuManager>();
    ASSERT_NE(menu, nullptr) << "korvo opens on the main menu";
    ASSERT_TRUE(menu->IsPanelOpened("Home"));
    // A map picked for hosting (the arena's death match) is not what Play plays.
    ASSERT_TRUE(ClickButton("Maps"));
    ASSERT_TRUE(ClickLevel(1));
    ASSERT_EQ(Korvo::levelManager()->LevelPresets[menu->SceneStart].SceneName, "arena");
    ASSERT_TRUE(menu->IsPanelOpened("Home"));
    ASSERT_TRUE(ClickButton("Play"));

    ASSERT_TRUE(FramesUntil(60.0f, [&] {
        CharacterSystem* me = PlayingCharacter::Find(world);
        return world.FindObjectOfType<BattleRoyaleGamePlay>() && Aboard(me);
    })) << "in the plane within a minute; scene " << world.ActiveSceneName() << ", rules "
        << (world.FindObjectOfType<BattleRoyaleGamePlay>() != nullptr) << ", character "
        << (PlayingCharacter::Find(world) != nullptr) << ", characters " << world.FindObjectsOfType<CharacterSystem>().size() << Dump();
    EXPECT_EQ(world.ActiveSceneName(), "island");
    GameNetwork* network = Korvo::gameNetwork().Get();
    ASSERT_NE(network, nullptr);
    EXPECT_TRUE(network->isHost());
    EXPECT_EQ(network->networkAddress, "127.0.0.1");
    EXPECT_EQ(Korvo::gameManager()->BotNumber, 20);
    EXPECT_TRUE(world.FindObjectOfType<Airplane>());
    EXPECT_TRUE(FramesUntil(30.0f, [&] { return Bots() == 20; })) << Bots() << " bots";

    // Esc opens the game menu over the match; "Leave" ends it and lands in the main menu.
    input->TapKey(KeyCode::Escape);
    Frames(2);
    ASSERT_TRUE(PanelsManager::IsOpenInTheScene(world, "InGameMenu"));
    ASSERT_TRUE(ClickButton("Leave"));
    Frames(3);
    EXPECT_EQ(world.ActiveSceneName(), "mainmenu");
    EXPECT_FALSE(network->isNetworkActive());
}

// Another program holds the game's UDP port: playing alone needs no known port, so Play
// hosts on a free one and the match starts as usual.
TEST_F(MainMenu, PlayOnATakenPortHostsOnAFreeOne) {
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    GameNetwork* network = Korvo::gameNetwork().Get();
    ASSERT_NE(network, nullptr);
    const int taken = ntohs(addr.sin_port);
    network->networkPort = taken;

    ASSERT_TRUE(ClickButton("Play"));
    const bool hosted = FramesUntil(60.0f, [&] { return Aboard(PlayingCharacter::Find(world)); });
    ::close(holder);
    ASSERT_TRUE(hosted) << Dump();
    ASSERT_TRUE(network->isServerActive());
    EXPECT_NE(network->ServerTransport()->ListenPort(), taken);
    EXPECT_EQ(network->networkPort, taken) << "the setting is kept for hosting on the network";
    EXPECT_EQ(world.ActiveSceneName(), "island");
}

// Another program holds the game's UDP port and the player hosts on the local network,
// where the port is what the others connect to: hosting fails, and the player is back on
// Home with a pop-up saying so instead of a lobby that never starts.
TEST_F(MainMenu, HostingOnATakenPortComesBackHomeWithAPopUp) {
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    GameNetwork* network = Korvo::gameNetwork().Get();
    ASSERT_NE(network, nullptr);
    network->networkPort = ntohs(addr.sin_port);

    ASSERT_TRUE(ClickButton("Host"));
    Frames(5);
    ::close(holder);
    EXPECT_FALSE(network->isServerActive());
    EXPECT_EQ(world.ActiveSceneName(), "mainmenu");
    const MainMenuManager* menu = world.FindObjectOfType<MainMenuManager>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsPanelOpened("Home"));
    Popup* pop = Popup::Pop();
    ASSERT_NE(pop, nullptr);
    ASSERT_TRUE(pop->PopupObject->gameObject().activeInHierarchy()) << Dump();
    EXPECT_EQ(pop->PopupObject->ContentText->text, Localization::Get("PopupHostFailed"));
}

TEST_F(MainMenu, TheStoredLevelIsClampedToTheLevelTable) {
    const int levels = static_cast<int>(Korvo::levelManager()->LevelPresets.size());
    for (int stored : {-3, 0, levels - 1, levels, 99}) {
        Prefs::SetInt(MainMenuManager::kStartSceneKey, stored);
        ASSERT_TRUE(world.LoadScene("mainmenu"));
        Frames(2);
        const MainMenuManager* menu = world.FindObjectOfType<MainMenuManager>();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->SceneStart, std::clamp(stored, 0, levels - 1)) << "stored " << stored;
    }
}

TEST_F(MainMenu, TheMapListChoosesALevelAndGoesBack) {
    ASSERT_TRUE(ClickButton("Maps"));
    MainMenuManager* menu = world.FindObjectOfType<MainMenuManager>();
    ASSERT_TRUE(menu->IsPanelOpened("Levels"));
    std::vector<UiButton*> buttons;
    for (UiButton* b : world.FindObjectsOfType<UiButton>())
        if (b->gameObject().name() == "LevelButton") buttons.push_back(b);
    ASSERT_EQ(buttons.size(), Korvo::levelManager()->LevelPresets.size());
    const UiRect first = buttons[0]->ScreenRect(), second = buttons[1]->ScreenRect();
    EXPECT_NEAR(second.y - first.y, first.height + 5.0f, 1.0f) << "one below the other, 5 units apart";

    const UiRect r = buttons[1]->ScreenRect();
    input->MoveMouse(r.center());
    Frames(1);
    input->PressMouse(0);
    Frames(1);
    input->ReleaseMouse(0);
    Frames(2);
    EXPECT_EQ(menu->SceneStart, 1);
    EXPECT_EQ(Prefs::GetInt(MainMenuManager::kStartSceneKey, -1), 1);
    EXPECT_TRUE(menu->IsPanelOpened("Home")) << "back where the list was opened from";
}

// The back key: from another page back to the first; on the first page a toast, and a
// second press within two seconds quits.
TEST_F(MainMenu, TheBackKeyStepsBackThenAsksThenQuits) {
    MainMenuManager* menu = world.FindObjectOfType<MainMenuManager>();
    ASSERT_TRUE(ClickButton("Settings"));
    ASSERT_TRUE(menu->IsPanelOpened("Settings"));
    input->TapKey(KeyCode::Escape);
    Frames(2);
    EXPECT_TRUE(menu->IsPanelOpened("Home"));
    EXPECT_EQ(Device::QueuedToasts(world), 0u) << "a step back asks nothing";

    input->TapKey(KeyCode::Escape);
    Frames(static_cast<int>(2.5f / kFrame));
    input->TapKey(KeyCode::Escape);
    Frames(2);
    EXPECT_FALSE(world.QuitRequested()) << "2.5 s apart: asked twice";
    EXPECT_EQ(Device::QueuedToasts(world), 2u);
    input->TapKey(KeyCode::Escape);
    Frames(2);
    EXPECT_TRUE(world.QuitRequested()) << "a second press within two seconds";
}

// The shipped question pop-up: its buttons run the pending actions at most once.
TEST_F(MainMenu, APopUpRunsItsPendingActionOnceAndHides) {
    Popup* pop = Popup::Pop();
    ASSERT_NE(pop, nullptr);
    for (const char* pressed : {"Ok", "Close"}) {
        int first = 0, second = 0;
        pop->Asking("Join the match?", [&] { ++first; }, [&] { ++second; });
        Frames(1);
        ASSERT_TRUE(ClickButton(pressed));
        EXPECT_EQ(first, std::string(pressed) == "Ok" ? 1 : 0) << pressed;
        EXPECT_EQ(second, std::string(pressed) == "Close" ? 1 : 0) << pressed;
        EXPECT_FALSE(pop->PopupObject->gameObject().activeSelf()) << pressed;
        pop->Option1();
        pop->Option2();
        EXPECT_EQ(first + second, 1) << "nothing is left pending";
    }
}

TEST_F(MainMenu, TheLanguageButtonsSwitchEveryTextAndAreKept) {
    const std::string before = Localization::language();
    ASSERT_TRUE(ClickButton("Settings"));
    ASSERT_TRUE(ClickButton("Chinese"));
    EXPECT_EQ(Localization::language(), "ChineseSimplified");
    EXPECT_EQ(Prefs::GetString(Languages::kChosenLanguageKey), "ChineseSimplified") << "kept for the next start";
    const GameObject* back = world.Find("MainMenu/Settings/Back/Label");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetComponent<UiText>()->text, Localization::Get("CommonBack"));
    EXPECT_NE(back->GetComponent<UiText>()->text, "Back");
    ASSERT_TRUE(ClickButton("English"));
    EXPECT_EQ(back->GetComponent<UiText>()->text, "Back");
    Localization::SetLanguage(before);
    Prefs::DeleteKey(Languages::kChosenLanguageKey);
}

TEST_F(MainMenu, WebsitesOpenOnlyFromTheListAndOnlyOverHttps) {
    std::vector<std::string> opened;
    Device::SetUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    MainMenuManager* menu = world.FindObjectOfType<MainMenuManager>();
    ASSERT_TRUE(ClickButton("Privacy"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
    menu->Websites.push_back({"plain", "http://korvo.example/"});
    EXPECT_FALSE(menu->OpenWebsite("plain"));
    EXPECT_FALSE(menu->OpenWebsite("https://korvo.example/other")) << "an address is not a name";
    EXPECT_FALSE(menu->OpenWebsite("nothing"));
    EXPECT_EQ(opened.size(), 1u);
    Device::SetUrlOpener({});
}

}  // namespace
