// A host's listed match against the running matchmaking service on a manual clock: the
// heartbeat keeps it listed well past the service's time-out for a silent host, a host that
// stops sending it falls off the list, and taking it off removes it a moment later.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "matchmaker/MatchmakerService.h"
#include "net/MatchListing.h"
#include "platform/net/MatchmakerClient.h"

namespace {

class MatchListingTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        MatchmakerSettings settings;
        settings.httpPort = 0;
        settings.relayPort = 0;
        settings.passwordIterations = 1000;
        settings.heartbeatTimeout = std::chrono::seconds(15);
        auto now = now_;
        settings.clock = [now] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(now->load())); };
        service = std::make_unique<MatchmakerService>(settings);
        ASSERT_TRUE(service->Start());
    }
    void TearDown() override { service->Stop(); }

    // Game time `seconds` later on both clocks, the listing polled on the way (real time only
    // for the round trips to the service).
    void Pass(int seconds, MatchListing* polled) {
        for (int i = 0; i < seconds; ++i) {
            now_->fetch_add(std::chrono::nanoseconds(std::chrono::seconds(1)).count());
            gameTime += 1.0;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
            while (std::chrono::steady_clock::now() < until) {
                if (polled) polled->Poll(gameTime);
                service->Poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }
    bool Listed(const std::string& name) {
        MatchmakerClient lister(service->BaseUrl());
        std::optional<bool> found;
        lister.SetEventHandler([&](const MatchmakerEvent& e) {
            found = false;
            for (const MatchmakerMatch& m : e.matches) found = *found || m.name == name;
        });
        lister.ListMatches(0, 50, "", true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!found && std::chrono::steady_clock::now() < deadline) {
            lister.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return found.value_or(false);
    }

    std::shared_ptr<std::atomic<std::int64_t>> now_ = std::make_shared<std::atomic<std::int64_t>>(1'000'000'000'000);
    std::unique_ptr<MatchmakerService> service;
    double gameTime = 0.0;
};

TEST_P(MatchListingTest, TheHeartbeatKeepsTheMatchListed) {
    const bool heartbeat = GetParam();
    MatchListing listing(service->BaseUrl());
    listing.HeartbeatInterval = 5.0f;
    listing.Create("Ann's match", 4, "", gameTime);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!listing.Listed() && std::chrono::steady_clock::now() < deadline) {
        listing.Poll(gameTime);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(listing.Listed());
    ASSERT_TRUE(Listed("Ann's match"));

    Pass(40, heartbeat ? &listing : nullptr);  // well past the 15 s a silent host is given
    EXPECT_EQ(Listed("Ann's match"), heartbeat);
    if (!heartbeat) return;

    listing.DestroySoon(gameTime);
    EXPECT_TRUE(Listed("Ann's match")) << "taken off only a moment later";
    gameTime += MatchListing::kDestroyDelay;
    listing.Poll(gameTime);
    EXPECT_FALSE(listing.Listed());
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool listed = true;
    while ((listed = Listed("Ann's match")) && std::chrono::steady_clock::now() < gone) listing.Poll(gameTime);
    EXPECT_FALSE(listed);
}

INSTANTIATE_TEST_SUITE_P(Host, MatchListingTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Beating" : "Silent"; });

}  // namespace
