// The connection screens and the lobby's bot field: what a typed text does to the session's
// settings, the time-out text on the manual clock, and the password prompt's two actions.

#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "core/Korvo.h"
#include "net/ConnectingEvent.h"
#include "net/ConnectionInfo.h"
#include "net/GameLobby.h"
#include "net/GameNetwork.h"
#include "net/PopUpPassword.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/ui/UiInputField.h"

namespace {

// Builds a new world for each fixture test, with a session, a game manager and one connection
// screen, and calls the screens' handlers directly as a typed text or a press would. Results are
// read back from the public fields of the session, the manager and the widgets. Time passes only
// through the world's Advance calls, so the time-out test needs no real waiting. The bot count
// test stands apart, as its parser is static and needs no world.
class ConnectionScreens : public ::testing::Test {
protected:
    void SetUp() override {
        world.MakeCurrent();
        network = world.CreateObject("Network")->AddComponent<GameNetwork>();
        game = world.CreateObject("Game")->AddComponent<GameManager>();
        Korvo::gameManager().Set(game, game);
        screen = world.CreateObject("Screen")->AddComponent<ConnectionInfo>();
    }
    World world;
    GameNetwork* network = nullptr;
    GameManager* game = nullptr;
    ConnectionInfo* screen = nullptr;
};

TEST_F(ConnectionScreens, PortTextsAndViewChoices) {
    const struct {
        const char* text;
        // All rows go through one screen in order. 65536 is one above the largest 16-bit port, and
        // "80x" must be rejected whole, not read as 80. 27015 comes last to show that a valid text
        // still gets through after the rejected ones.
        int port;
    } ports[] = {{"7777", 7777}, {"abc", 7777}, {"", 7777}, {"0", 7777}, {"65536", 7777}, {"80x", 7777}, {"27015", 27015}};
    for (const auto& c : ports) {
        screen->SetPort(c.text);
        EXPECT_EQ(network->networkPort, c.port) << c.text;
    }
    screen->OnViewSelected(2);
    EXPECT_EQ(game->GameViewType, GameView::TPS);
    screen->OnViewSelected(3);
    EXPECT_EQ(game->GameViewType, GameView::TPS) << "an unknown choice changes nothing";
    screen->OnViewSelected(0);
    EXPECT_EQ(game->GameViewType, GameView::Both);
    screen->SetPassword("pw");
    EXPECT_EQ(network->HostPassword, "pw");
}

TEST_F(ConnectionScreens, ThePasswordFieldIsMasked) {
    GameObject* fieldObject = world.CreateObject("Password");
    auto* field = fieldObject->AddComponent<UiInputField>();
    GameObject* other = world.CreateObject("Screen2");
    // Inactive while the component is added, so the field and the stored password are in place
    // before SetActive(true) lets the screen fill and mask the field.
    other->SetActive(false);
    auto* info = other->AddComponent<ConnectionInfo>();
    info->PaasswordText.Reset(field);
    network->HostPassword = "hunter2";
    other->SetActive(true);
    EXPECT_EQ(field->contentType, UiContentType::Password);
    EXPECT_EQ(field->text, "hunter2");
}

TEST_F(ConnectionScreens, ConnectingTimesOutOnTheClock) {
    auto* connecting = world.CreateObject("Connecting")->AddComponent<ConnectingEvent>();
    world.Advance(0.02f);
    EXPECT_EQ(connecting->Shown, "Connecting to server");
    world.AdvanceFrames(480, 0.02f);  // 9.6 s
    EXPECT_EQ(connecting->Shown, "Connecting to server");
    // With the first frame, 481 frames make 9.62 s and these 25 bring it to 10.12 s, so the text
    // must change between those two times.
    world.AdvanceFrames(25, 0.02f);
    EXPECT_EQ(connecting->Shown, "Connecting Time out");
}

TEST_F(ConnectionScreens, PasswordPromptRunsEachActionOnce) {
    auto* prompt = world.CreateObject("Prompt")->AddComponent<PopUpPassword>();
    std::string joinedWith;
    int cancels = 0;
    prompt->Ask([&](const std::string& p) { joinedWith = p; }, [&] { ++cancels; });
    prompt->SetPassword("open sesame");
    prompt->Ok();
    prompt->Ok();
    prompt->Close();
    EXPECT_EQ(joinedWith, "open sesame");
    EXPECT_EQ(cancels, 0) << "nothing pending after the first press";
}

TEST(LobbyBots, TheFieldIsReadWithinZeroAndTheMaximum) {
    // "35" is cut to the maximum of 20 and "-3" is raised to 0, while "7 " gives 0 because a
    // trailing space spoils the whole number.
    const struct {
        const char* text;
        int bots;
    } cases[] = {{"", 0}, {"abc", 0}, {"5", 5}, {"35", 20}, {"-3", 0}, {"7 ", 0}};
    for (const auto& c : cases) EXPECT_EQ(GameLobby::BotCountOf(c.text, 20), c.bots) << c.text;
}

}  // namespace
