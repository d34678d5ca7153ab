// A host's listed match against the running matchmaking service on a manual clock: the
// heartbeat keeps it listed well past the service's time-out for a silent host, a host that
// stops sending it falls off the list, and taking it off removes it a moment later. A host
// whose listing failed or was dropped by the service lists it anew, and a listing that goes
// away takes its match off the list.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "matchmaker/MatchmakerService.h"
#include "net/MatchListing.h"
#include "platform/net/MatchmakerClient.h"

namespace {

class MatchListingTest : public ::testing::TestWithParam<int> {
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
    const bool heartbeat = GetParam() != 0;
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

// How a listing gets back on the list, or off it.
enum class Trouble { ServiceDownAtCreate, DroppedForSilence, ListingDestroyed };

class MatchListingRecovery : public MatchListingTest {
protected:
    bool WaitListed(MatchListing& listing, bool listed) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (listing.Listed() != listed && std::chrono::steady_clock::now() < deadline) {
            listing.Poll(gameTime);
            service->Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return listing.Listed() == listed;
    }
};

TEST_P(MatchListingRecovery, ListsTheMatchAgainOrTakesItOff) {
    const auto trouble = static_cast<Trouble>(GetParam());
    const std::string url = service->BaseUrl();
    auto listing = std::make_unique<MatchListing>(url);
    listing->HeartbeatInterval = 5.0f;
    if (trouble == Trouble::ServiceDownAtCreate) {
        // The service is down when the host lists its match, and back on the same port later.
        const int port = service->HttpPort();
        service->Stop();
        listing->Create("Cy's match", 4, "", gameTime);
        ASSERT_FALSE(WaitListed(*listing, true)) << "nothing to list with";
        MatchmakerSettings settings;
        settings.httpPort = port;
        settings.relayPort = 0;
        settings.passwordIterations = 1000;
        settings.heartbeatTimeout = std::chrono::seconds(15);
        auto now = now_;
        settings.clock = [now] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(now->load())); };
        service = std::make_unique<MatchmakerService>(settings);
        ASSERT_TRUE(service->Start());
        Pass(40, listing.get());  // the back-off's doubling stays well inside this
        EXPECT_TRUE(listing->Listed());
        EXPECT_TRUE(Listed("Cy's match")) << "listed again once the service answers";
        return;
    }
    listing->Create("Cy's match", 4, "", gameTime);
    ASSERT_TRUE(WaitListed(*listing, true));
    ASSERT_TRUE(Listed("Cy's match"));
    if (trouble == Trouble::DroppedForSilence) {
        const std::string first = listing->MatchId();
        Pass(40, nullptr);  // the host is stalled: the service drops the match
        ASSERT_FALSE(Listed("Cy's match"));
        Pass(20, listing.get());  // its next heartbeat hears "unknown match"
        EXPECT_TRUE(listing->Listed());
        EXPECT_NE(listing->MatchId(), first);
        EXPECT_TRUE(Listed("Cy's match")) << "listed anew after the 404";
        return;
    }
    listing.reset();  // the host stops: the delete goes out before the client does
    EXPECT_FALSE(Listed("Cy's match"));
}

std::string TroubleName(const ::testing::TestParamInfo<int>& info) {
    static const char* const names[] = {"ServiceDownAtCreate", "DroppedForSilence", "ListingDestroyed"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchListingRecovery,
                         ::testing::Values(static_cast<int>(Trouble::ServiceDownAtCreate),
                                           static_cast<int>(Trouble::DroppedForSilence),
                                           static_cast<int>(Trouble::ListingDestroyed)),
                         TroubleName);

INSTANTIATE_TEST_SUITE_P(Host, MatchListingTest, ::testing::Values(1, 0),
                         [](const auto& info) { return info.param ? "Beating" : "Silent"; });

}  // namespace
