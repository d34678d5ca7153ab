// The match list against the running matchmaking service: the rows drawn from the shipped
// row template, their captions and places, a press on a row's button on the recording GUI
// joining that match (the password prompt for a private one, a wrong password refused), and
// the list drawing what arrived once its time-out has passed on the manual clock.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../core/CoreFixture.h"
#include "matchmaker/MatchmakerService.h"
#include "net/GUIGameRoom.h"
#include "net/GUIGameRoomLoader.h"
#include "net/GameNetwork.h"
#include "net/PopUpPassword.h"
#include "platform/net/MatchmakerClient.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiText.h"

namespace {

class MatchList : public CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        MatchmakerSettings settings;
        settings.httpPort = 0;
        settings.relayPort = 0;
        settings.passwordIterations = 1000;
        service = std::make_unique<MatchmakerService>(settings);
        ASSERT_TRUE(service->Start());
        network = world.CreateObject("Network")->AddComponent<GameNetwork>();
        network->MatchmakerUrl = service->BaseUrl();
        GameObject* canvasObject = world.CreateObject("Rooms");
        canvas = canvasObject->AddComponent<RectTransform>();
        canvas->sizeDelta = {600, 0};
        loader = world.CreateObject("FindGame")->AddComponent<GUIGameRoomLoader>();
        loader->GameRoomPrefab = {"ui/GameRoom"};
        loader->Canvas.Reset(canvas);
        GameObject* promptObject = world.CreateObject("Password");
        prompt = promptObject->AddComponent<PopUpPassword>();
        promptObject->SetActive(false);
    }
    void TearDown() override {
        service->Stop();
        CoreFixture::TearDown();
    }
    // Creates a match on the service (the host's side of it, as a dedicated server does).
    void Host(const std::string& name, int size, const std::string& password) {
        MatchmakerClient host(service->BaseUrl());
        bool done = false;
        host.SetEventHandler([&](const MatchmakerEvent& e) { done = e.success; });
        host.CreateMatch(name, size, true, password);
        ASSERT_TRUE(Until([&] {
            host.Poll();
            return done;
        }));
    }
    // Steps frames of 20 ms until `done`, for at most five seconds of real time (network
    // round trips to the service, not a rule of the game).
    template <class Done>
    bool Until(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            world.Advance(0.02f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::vector<GUIGameRoom*> Rows() const {
        std::vector<GUIGameRoom*> rows;
        for (Transform* child : canvas->transform().children())
            if (auto* row = child->gameObject().GetComponent<GUIGameRoom>(); row && !child->gameObject().IsBeingDestroyed())
                rows.push_back(row);
        return rows;
    }

    std::unique_ptr<MatchmakerService> service;
    GameNetwork* network = nullptr;
    RectTransform* canvas = nullptr;
    GUIGameRoomLoader* loader = nullptr;
    PopUpPassword* prompt = nullptr;
};

TEST(MatchListCaption, NamesSizeAndPrivacy) {
    EXPECT_EQ(GUIGameRoom::Caption({"1", "Sunset", 3, 10, true}), "Sunset Players 3/10 is Private");
    EXPECT_EQ(GUIGameRoom::Caption({"2", "Noon", 0, 4, false}), "Noon Players 0/4");
}

TEST_F(MatchList, RowsJoinTheirMatchAndAPrivateOneAsksForThePassword) {
    Host("Alpha", 10, "moon");
    Host("Beta", 4, "");
    loader->Refresh();
    ASSERT_TRUE(Until([&] { return loader->Rows() == 2; }));
    ASSERT_TRUE(network->MatchListResponse);
    const std::vector<GUIGameRoom*> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    const float height = rows[0]->gameObject().GetComponent<RectTransform>()->rectSize().y;
    EXPECT_GT(height, 0.0f);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const MatchDescription& listed = (*network->MatchListResponse)[i];
        EXPECT_EQ(rows[i]->Match.networkId, listed.networkId);
        EXPECT_EQ(rows[i]->Text(), GUIGameRoom::Caption(listed));
        EXPECT_EQ(rows[i]->RoomName->text, listed.name) << "the row shows the players apart";
        EXPECT_NE(rows[i]->Detail->text.find(std::to_string(listed.currentSize) + "/" + std::to_string(listed.maxSize)),
                  std::string::npos);
        const auto* rect = rows[i]->gameObject().GetComponent<RectTransform>();
        EXPECT_EQ(rect->anchoredPosition.x, 5.0f);
        EXPECT_EQ(rect->anchoredPosition.y, -static_cast<float>(i) * height);
        EXPECT_EQ(rect->rectSize().x, canvas->rectSize().x);
    }
    EXPECT_EQ(canvas->rectSize().y, 2 * height);
    GUIGameRoom* alpha = rows[0]->Match.name == "Alpha" ? rows[0] : rows[1];
    ASSERT_TRUE(alpha->Match.isPrivate);

    // The rows are buttons on the GUI: pressing Alpha's selects it and asks for its password.
    world.Advance(0.02f);
    gui->QueueClick(alpha->Text());
    world.Advance(0.02f);
    ASSERT_TRUE(network->MatchSelected);
    EXPECT_EQ(network->MatchSelected->networkId, alpha->Match.networkId);
    EXPECT_TRUE(prompt->gameObject().activeSelf());
    EXPECT_FALSE(network->joiningMatch) << "nothing is asked before the password is given";

    prompt->SetPassword("sun");
    prompt->Ok();
    EXPECT_FALSE(prompt->gameObject().activeSelf());
    EXPECT_TRUE(network->joiningMatch);
    ASSERT_TRUE(Until([&] { return !network->joiningMatch; }));
    EXPECT_EQ(network->lastClientEnd, "Unable to connect: wrong password");
    EXPECT_FALSE(network->isClientActive());

    // A new refresh starts from an empty list.
    loader->Refresh();
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(network->MatchListResponse);
}

TEST_F(MatchList, AnEmptyListIsDrawnOnlyAfterTheTimeOut) {
    network->HostNameFillter = "nothing by this name";
    loader->TimeOut = 3.0f;
    canvas->SetHeight(50.0f);  // drawing the list sets the height to the rows'
    loader->Refresh();
    ASSERT_TRUE(Until([&] { return network->MatchListResponse.has_value(); }));
    EXPECT_TRUE(network->MatchListResponse->empty());
    EXPECT_TRUE(loader->IsRefreshing) << "an empty list keeps waiting for matches";
    world.AdvanceFrames(100, 0.02f);  // 2 s
    EXPECT_TRUE(loader->IsRefreshing);
    EXPECT_EQ(canvas->rectSize().y, 50.0f) << "not drawn before the time-out";
    world.AdvanceFrames(60, 0.02f);  // past 3 s
    EXPECT_EQ(loader->Rows(), 0);
    EXPECT_EQ(canvas->rectSize().y, 0.0f);
}

}  // namespace
