// The game's matchmaker client against the real service, every request kind end to end.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "matchmaker/MatchmakerHttpServer.h"
#include "matchmaker/MatchmakerService.h"
#include "matchmaker/ServiceLog.h"
#include "matchmaker/MatchmakerTestSupport.h"
#include "platform/net/MatchmakerClient.h"

namespace {

// Runs the game's MatchmakerClient against a live MatchmakerService in the same process and checks
// the events the game would see. A test calls a request method, which returns at once, then takes
// the answer with Next(), which polls the client until the event handler has queued something.
// Events leave the queue oldest first, so each request needs its own Next() or later checks read
// the wrong answer. The last test replaces the service with a bare HTTP server and a scripted
// handler, to count how often the client tries.
class MatchmakerClientServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        service = std::make_unique<MatchmakerService>(settings);
        ASSERT_TRUE(service->Start());
        client = std::make_unique<MatchmakerClient>(service->BaseUrl());
        // The events vector has no lock, so the handler has to run on the thread that calls
        // client->Poll(), as Next() does.
        client->SetEventHandler([this](const MatchmakerEvent& e) { events.push_back(e); });
    }
    void TearDown() override { service->Poll(); }

    // Waits at most 5 s of real time, since the manual clock does not move by itself. On a timeout
    // it records a failure and returns a default event, so the calling test still runs into its
    // own checks instead of hanging.
    MatchmakerEvent Next() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (events.empty() && std::chrono::steady_clock::now() < deadline) {
            client->Poll();
            if (events.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(events.empty());
        if (events.empty()) return {};
        MatchmakerEvent e = events.front();
        events.erase(events.begin());
        return e;
    }

    // Declared before settings, whose initializer takes it. Members are destroyed in reverse, so
    // the client goes before the service and the clock goes last.
    ManualClock clock;
    MatchmakerSettings settings = TestSettings(clock);
    std::unique_ptr<MatchmakerService> service;
    std::unique_ptr<MatchmakerClient> client;
    std::vector<MatchmakerEvent> events;
};

TEST_F(MatchmakerClientServiceTest, WholeLifeOfAPrivateMatch) {
    const auto createId = client->CreateMatch("Night raid", 4, true, "moon");
    const MatchmakerEvent created = Next();
    ASSERT_TRUE(created.success) << created.error;
    EXPECT_EQ(created.request, createId);
    EXPECT_EQ(created.status, 201);

    client->ListMatches(0, 50, "raid", true);
    MatchmakerEvent listed = Next();
    ASSERT_TRUE(listed.success) << listed.error;
    ASSERT_EQ(listed.matches.size(), 1u);
    EXPECT_EQ(listed.matches[0].id, created.matchId);
    EXPECT_TRUE(listed.matches[0].isPrivate);
    // The same filter without private matches must come back empty, which shows that the flag hid
    // the match and not the name.
    client->ListMatches(0, 50, "raid", false);
    EXPECT_TRUE(Next().matches.empty());

    client->JoinMatch(created.matchId, "sun");
    const MatchmakerEvent refused = Next();
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.error, "wrong password");

    client->JoinMatch(created.matchId, "moon");
    const MatchmakerEvent joined = Next();
    ASSERT_TRUE(joined.success) << joined.error;
    EXPECT_EQ(joined.relayAddress, (NetAddress{0x7F000001, static_cast<std::uint16_t>(service->RelayPort())}));
    // The host is told the same relay, to register its side of the match there.
    EXPECT_EQ(created.relayAddress, joined.relayAddress);

    client->Heartbeat(created.matchId, created.hostToken);
    EXPECT_TRUE(Next().success);
    client->LeaveMatch(created.matchId, joined.token);
    EXPECT_TRUE(Next().success);
    client->DestroyMatch(created.matchId, created.hostToken);
    const MatchmakerEvent destroyed = Next();
    EXPECT_TRUE(destroyed.success) << destroyed.error;
    EXPECT_EQ(destroyed.kind, MatchmakerRequestKind::Destroy);
    // The token was accepted a moment ago, so a 404 here can only come from the match being gone.
    client->Heartbeat(created.matchId, created.hostToken);
    const MatchmakerEvent gone = Next();
    EXPECT_FALSE(gone.success);
    EXPECT_EQ(gone.status, 404);
}

TEST_F(MatchmakerClientServiceTest, RepliesComeInRequestOrder) {
    std::vector<std::uint32_t> asked;
    // All six requests are issued before the first Next(), so they are outstanding together and
    // the order of the answers is really tested.
    for (int i = 0; i < 5; ++i) asked.push_back(client->CreateMatch("m" + std::to_string(i), 2, true, ""));
    asked.push_back(client->ListMatches(0, 10, "", true));
    std::vector<std::uint32_t> answered;
    for (std::size_t i = 0; i < asked.size(); ++i) answered.push_back(Next().request);
    EXPECT_EQ(answered, asked);
    EXPECT_EQ(client->Outstanding(), 0u);
}



// A service answering "busy" (503 with Retry-After) a set number of times before it serves.
TEST(MatchmakerClientBusy, RetriesABusyServiceAFewTimesOnly) {
    ManualClock clock;
    ServiceLog log;
    // With 1 busy answer the second try is served, making 2 calls. With 4, the first try and 3
    // more all get 503; a fifth call would be served, so the failure shows that the client stopped
    // by itself.
    for (const auto& [busyAnswers, served] : std::vector<std::pair<int, bool>>{{1, true}, {4, false}}) {
        std::atomic<int> calls{0};
        const int busy = busyAnswers;
        MatchmakerHttpServer server(TestSettings(clock), log, [&](const MatchmakerApiRequest&) {
            // The count before the increment is compared: with busy at 1, call 0 gets 503 and call
            // 1 gets the empty list.
            if (calls++ < busy) return MatchmakerApiResponse{503, R"({"error":"busy"})", 1};
            return MatchmakerApiResponse{200, "[]", 0};
        });
        ASSERT_TRUE(server.Start());
        MatchmakerClient client("http://127.0.0.1:" + std::to_string(server.Port()));
        std::vector<MatchmakerEvent> events;
        client.SetEventHandler([&](const MatchmakerEvent& e) { events.push_back(e); });
        client.ListMatches(0, 50, "", true);
        // The client is not given the manual clock, so its retries take real time and need a real
        // deadline.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (events.empty() && std::chrono::steady_clock::now() < deadline) {
            client.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Busy answers on the way must not surface as events: in the first case a reported 503
        // would end the loop early and fail the checks below.
        ASSERT_EQ(events.size(), 1u) << busyAnswers;
        EXPECT_EQ(events[0].success, served) << busyAnswers;
        EXPECT_EQ(events[0].status, served ? 200 : 503) << busyAnswers;
        EXPECT_EQ(calls.load(), served ? busyAnswers + 1 : 4) << busyAnswers;  // the first try and 3 more
    }
}

}  // namespace
