// The chat over a real loopback session: a host and a remote player, the shipped rules (with
// their chat) and player character. The remote player opens the line with Return, types and
// sends it with Return through the GUI pass; the server builds the line every peer shows
// from the sender's registry name and the cleaned text; what is shown cannot restyle the
// chat; the log keeps the last lines only; gameplay keys are ignored while typing.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "../match/MatchTestSupport.h"
#include "characters/CharacterSystem.h"
#include "control/PlayingCharacter.h"
#include "core/Korvo.h"
#include "match/NetworkGameplayManager.h"
#include "net/PlayersManager.h"
#include "platform/gui/Gui.h"
#include "platform/gui/RecordingGuiBackend.h"
#include "platform/input/ScriptedInput.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/RectTransform.h"
#include "support/NetTestBed.h"
#include "platform/store/Prefs.h"
#include "ui/ChatLog.h"
#include "ui/PanelsManager.h"

namespace {

class Chat : public ::testing::Test {
protected:
    NetTestBed bed{"NetworkManager", AddBootParts};
    NetTestBed::Peer* client = nullptr;
    CharacterSystem* serverCharacter = nullptr;

    void SetUp() override {
        bed.StartServer(true);
        client = &bed.AddClient();
        for (const char* t : {"match/BattleRoyaleTest", "characters/Player"}) {
            bed.server.manager->spawnPrefabs.push_back({t});
            client->manager->spawnPrefabs.push_back({t});
        }
        ASSERT_TRUE(bed.Pump([&] {
            auto ids = bed.server.manager->Connections();
            return ids.size() == 2 && bed.server.manager->IsReady(ids.back());
        }));
        const ConnectionId connection = bed.server.manager->Connections().back();
        {
            WorldScope scope(host());
            GameObject* rules = host().Instantiate("match/BattleRoyaleTest");
            ASSERT_TRUE(bed.server.manager->Spawn(rules));
            // The registry knows the player as "Ann"; its character claims another name.
            auto* players = rules->GetComponent<PlayersManager>();
            players->UpdatePlayerInfo(static_cast<int>(connection), 0, 0, "Ann", "", "", true);
            GameObject* o = host().Instantiate("characters/Player", Vector3(0, 0, 0));
            serverCharacter = o->GetComponent<CharacterSystem>();
            serverCharacter->NetID = static_cast<int>(connection);
            serverCharacter->UserName = "Mallory";
            ASSERT_TRUE(bed.server.manager->Spawn(o, static_cast<std::int64_t>(connection)));
        }
        ASSERT_TRUE(bed.Pump([&] {
            WorldScope scope(remote());
            return ChatOf(remote()) && PlayingCharacter::Find(remote());
        })) << "the remote player plays its character";
        input = std::make_unique<ScriptedInput>(remote());
    }

    World& host() { return *bed.server.world; }
    World& remote() { return *client->world; }
    static ChatLog* ChatOf(World& w) { return w.FindObjectOfType<ChatLog>(); }
    RecordingGuiBackend& Gui(World& w) { return static_cast<RecordingGuiBackend&>(Gui::BackendOf(w)); }
    void Frames(int n) {
        bed.Pump(nullptr, n);
    }
    // The chat line's text field in the remote's last GUI pass, if drawn.
    const RecordingGuiBackend::Call* Field() {
        for (const auto& call : Gui(remote()).LastPass())
            if (call.kind == RecordingGuiBackend::Kind::TextField) return &call;
        return nullptr;
    }
    // Return opens the line; the text is typed into it; Return sends it.
    void Say(const std::string& text) {
        input->TapKey(KeyCode::Return);
        Frames(2);
        ASSERT_NE(Field(), nullptr) << "the line is open";
        Gui(remote()).QueueText(Field()->rect, text);
        Frames(2);
        input->TapKey(KeyCode::Return);
        Frames(3);
    }

    std::unique_ptr<ScriptedInput> input;
};

TEST_F(Chat, ReturnSendsTheLineAndEveryPeerShowsItUnderTheRegistryName) {
    Say("hello <color=red>all</color>\x07 <b>x</b>");
    ASSERT_TRUE(bed.Pump([&] { return !ChatOf(host())->Lines().empty() && !ChatOf(remote())->Lines().empty(); }));
    const std::string expected = "<color=yellow>Ann : </color>hello all x";
    EXPECT_EQ(ChatOf(host())->Lines().back(), expected);
    EXPECT_EQ(ChatOf(remote())->Lines().back(), expected);
    EXPECT_FALSE(ChatOf(remote())->ActiveChat) << "sending closes the line";
    EXPECT_TRUE(ChatOf(remote())->chattext.empty());
    EXPECT_NE(Gui(remote()).LabelsText().find("hello all x"), std::string::npos) << "the log is drawn";
}

TEST_F(Chat, ReturnOnAnEmptyLineClosesItAndSendsNothing) {
    input->TapKey(KeyCode::Return);
    Frames(2);
    ASSERT_TRUE(ChatOf(remote())->ActiveChat);
    input->TapKey(KeyCode::Return);
    Frames(5);
    EXPECT_FALSE(ChatOf(remote())->ActiveChat);
    EXPECT_TRUE(ChatOf(host())->Lines().empty());
}

TEST_F(Chat, GameplayKeysAreTextWhileTyping) {
    {
        WorldScope scope(remote());
        remote().DontDestroyOnLoad(remote().Instantiate("ui/PlayerControls"));  // the client's keys
    }
    Prefs::SetInt("controls_overlay_seen", 1);
    CharacterSystem* mine = PlayingCharacter::Find(remote());
    ASSERT_NE(mine, nullptr);
    auto walked = [&] {
        const Vector3 before = mine->transform().position();
        input->PressKey(KeyCode::W);
        Frames(40);
        input->ReleaseKey(KeyCode::W);
        Frames(10);
        const Vector3 d = mine->transform().position() - before;
        return std::hypot(d.x, d.z);
    };
    Frames(20);
    ASSERT_GT(walked(), 0.3f) << "W walks while the line is closed";
    input->TapKey(KeyCode::Return);
    Frames(2);
    ASSERT_TRUE(ChatOf(remote())->ActiveChat);
    EXPECT_LT(walked(), 0.05f) << "W is a letter while typing";
    input->TapKey(KeyCode::Escape);
    Frames(2);
    EXPECT_FALSE(ChatOf(remote())->ActiveChat) << "Esc closes the line";
    EXPECT_FALSE(PanelsManager::IsOpenInTheScene(remote(), "InGameMenu")) << "and opens no menu";
}

// Without a playing character nothing draws the line: Return leaves it closed and the keys
// with the game; a line open when the character goes closes with it.
TEST_F(Chat, TheLineOpensOnlyWithAPlayingCharacter) {
    input->TapKey(KeyCode::Return);
    Frames(2);
    ASSERT_TRUE(ChatOf(remote())->ActiveChat);
    {
        WorldScope scope(host());
        bed.server.manager->DestroyNetworked(&serverCharacter->gameObject());
    }
    ASSERT_TRUE(bed.Pump([&] {
        WorldScope scope(remote());
        return !PlayingCharacter::Find(remote());
    }));
    Frames(2);
    EXPECT_FALSE(ChatOf(remote())->ActiveChat) << "the open line closes with its character";
    input->TapKey(KeyCode::Return);
    Frames(3);
    EXPECT_FALSE(ChatOf(remote())->ActiveChat);
    EXPECT_FALSE(ChatLog::IsTyping(remote())) << "gameplay keys stay with the game";
    EXPECT_EQ(Field(), nullptr);
}

// On a touch screen the layout's chat button opens the line and closes it again.
TEST_F(Chat, TheTouchChatButtonTogglesTheLine) {
    GameObject* touch = nullptr;
    {
        WorldScope scope(remote());
        touch = remote().Instantiate("ui/TouchControls");
    }
    ASSERT_NE(touch, nullptr);
    Frames(2);
    Transform* button = touch->transform().Find("ChatButton");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->gameObject().activeInHierarchy()) << "shown with a playing character";
    const Vector2 at = RectTransform::ScreenRectOf(button->gameObject()).center();
    for (bool open : {true, false}) {
        input->TouchDown(0, at);
        Frames(1);
        input->TouchUp(0, at);
        Frames(2);
        EXPECT_EQ(ChatOf(remote())->ActiveChat, open);
    }
}

TEST(ChatLine, WhatIsShownCannotRestyleTheChat) {
    struct Case {
        const char* received;
        const char* shown;
    } cases[] = {
        {"<color=yellow>Ann : </color>hi", "<color=yellow>Ann : </color>hi"},
        {"<color=yellow>A<b>n : </color>x<size=80>y", "<color=yellow>A\u2039b>n : </color>x\u2039size=80>y"},
        {"<color=red>forged</color>", "\u2039color=red>forged\u2039/color>"},
        {"two\nlines", "two lines"},
    };
    for (const Case& c : cases) EXPECT_EQ(ChatLog::DisplayLine(c.received), c.shown) << c.received;
}

TEST_F(Chat, TheLogKeepsTheLastFiftyLines) {
    ChatLog* chat = ChatOf(remote());
    WorldScope scope(host());
    for (int i = 0; i < 60; ++i) serverCharacter->Send(&CharacterSystem::RpcGotMessage, "line " + std::to_string(i));
    ASSERT_TRUE(bed.Pump([&] { return !chat->Lines().empty() && chat->Lines().back() == "line 59"; }));
    EXPECT_EQ(chat->Lines().size(), ChatLog::kMaxLines);
    EXPECT_EQ(chat->Lines().front(), "line 10");
}

}  // namespace
