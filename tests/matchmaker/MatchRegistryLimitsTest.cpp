// The registry's limits on the manual clock: a private match's password doors under guessing
// from one and from many addresses, and the seats join tokens may hold.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "matchmaker/MatchRegistry.h"
#include "matchmaker/MatchmakerTestSupport.h"
#include "matchmaker/ServiceLog.h"

using namespace std::chrono_literals;

namespace {

class MatchRegistryLimitsTest : public ::testing::Test {
protected:
    MatchRegistryLimitsTest() {
        settings.passwordIterations = 1;
        settings.passwordAttemptBurst = 1000;  // the per-match limits are under test here
        settings.maxUnusedJoinTokensPerAddress = 1000;
    }
    MatchRegistry& Registry() {
        if (!registry) registry = std::make_unique<MatchRegistry>(settings, log);
        return *registry;
    }
    struct Made {
        std::uint64_t id = 0;
        RelayToken host{};
    };
    Made Create(int size, const std::string& password = "") {
        Made m;
        EXPECT_TRUE(Registry().Create("match", size, true, password, "127.0.0.1", m.id, m.host).Ok());
        return m;
    }
    MatchmakerResult Join(const Made& m, const std::string& from, const std::string& password = "") {
        RelayToken token{};
        return Registry().Join(m.id, password, from, token);
    }
    // Advances the clock in heartbeat-sized steps so the match stays alive.
    void Pass(std::chrono::milliseconds time, const Made& m) {
        for (auto left = time; left > 0ms; left -= std::min(left, std::chrono::milliseconds(1000))) {
            clock.Advance(std::min(left, std::chrono::milliseconds(1000)));
            ASSERT_TRUE(Registry().Heartbeat(m.id, m.host).Ok());
        }
    }

    ManualClock clock;
    MatchmakerSettings settings = TestSettings(clock);
    ServiceLog log;
    std::unique_ptr<MatchRegistry> registry;
};

TEST_F(MatchRegistryLimitsTest, GuessingFromManyAddressesStaysSlow) {
    settings.matchPasswordFreeFailures = 3;
    settings.matchPasswordDelay = 1s;
    settings.matchPasswordMaxDelay = 8s;
    settings.matchPasswordNewcomerInterval = 5s;
    const Made vault = Create(8, "right");
    // A wrong guess every 100 ms for two minutes, each from an address of its own.
    int judged = 0, refused = 0, other = 0;
    for (int i = 0; i < 1200; ++i) {
        const auto r = Join(vault, "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250), "wrong");
        (r.status == MatchmakerStatus::Forbidden ? judged : r.status == MatchmakerStatus::TooManyRequests ? refused
                                                                                                        : other)++;
        if (r.status == MatchmakerStatus::TooManyRequests) {
            EXPECT_GE(r.retryAfterSeconds, 1);
        }
        Pass(100ms, vault);
    }
    std::printf("1200 guesses from 1200 addresses in 120 s: %d judged, %d refused\n", judged, refused);
    EXPECT_EQ(other, 0);
    // The free ones, then at most one per longest delay and one per newcomer interval.
    EXPECT_LE(judged, 3 + 120 / 8 + 120 / 5 + 4);
    EXPECT_EQ(Registry().PasswordHashes(), static_cast<std::uint64_t>(judged) + 1);  // + the creation
}

TEST_F(MatchRegistryLimitsTest, RightPasswordGetsInWhileOneAddressKeepsGuessing) {
    settings.matchPasswordFreeFailures = 3;
    settings.matchPasswordDelay = 1s;
    settings.matchPasswordMaxDelay = 60s;
    settings.matchPasswordNewcomerInterval = 5s;
    const Made vault = Create(8, "right");
    // The guesser tries every 100 ms from a few addresses, so it is first whenever the main
    // door opens; the player tries once a second.
    int playerTries = 0;
    bool admitted = false;
    for (int step = 0; step < 1200 && !admitted; ++step) {
        Join(vault, "10.0.0." + std::to_string(step % 4), "wrong");
        if (step >= 100 && step % 10 == 0) {  // after the guesser has shut the door for long
            ++playerTries;
            const auto r = Join(vault, "10.9.9.9", "right");
            admitted = r.Ok();
            if (!admitted) {
                EXPECT_EQ(r.status, MatchmakerStatus::TooManyRequests);
            }
        }
        Pass(100ms, vault);
    }
    std::printf("the right password got in after %d tries a second apart\n", playerTries);
    ASSERT_TRUE(admitted);
    EXPECT_LE(playerTries, 6);  // within one newcomer interval
}

TEST_F(MatchRegistryLimitsTest, SimultaneousGuessesPassOneAtATimePerDoor) {
    settings.matchPasswordFreeFailures = 2;
    const Made vault = Create(8, "right");
    // Attempts taken but not yet judged keep the doors busy: here the hash is instant, so
    // the busy state shows as the door shutting after the free ones.
    std::map<MatchmakerStatus, int> statuses;
    for (int i = 0; i < 10; ++i) ++statuses[Join(vault, "10.0.0." + std::to_string(i), "wrong").status];
    // Two free, one through the main door, one through the newcomers' door.
    EXPECT_EQ(statuses[MatchmakerStatus::Forbidden], 4);
    EXPECT_EQ(statuses[MatchmakerStatus::TooManyRequests], 6);
    // A right password ends the streak: the free failures are free again.
    Pass(settings.matchPasswordNewcomerInterval, vault);
    EXPECT_TRUE(Join(vault, "10.0.1.1", "right").Ok());
    EXPECT_EQ(Join(vault, "10.0.1.2", "wrong").status, MatchmakerStatus::Forbidden);
}

TEST_F(MatchRegistryLimitsTest, OneUnusedTokenPerAddressAndMatch) {
    const Made match = Create(8);
    // Seven joins from two addresses reserve two seats: each address's new token replaces its old one.
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(Join(match, i % 2 ? "10.0.0.1" : "10.0.0.2").Ok()) << i;
    std::vector<MatchSummary> listed;
    ASSERT_TRUE(Registry().List({}, listed).Ok());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].current, 3);
    EXPECT_EQ(Registry().UnusedJoinTokens("10.0.0.1"), 1u);

    // The replaced token is refused at the relay; the new one is admitted.
    RelayToken first{}, second{};
    ASSERT_TRUE(Registry().Join(match.id, "", "10.0.0.3", first).Ok());
    ASSERT_TRUE(Registry().Join(match.id, "", "10.0.0.3", second).Ok());
    EXPECT_EQ(Registry().RedeemJoinToken(match.id, first, 0), RelayRefusal::TokenExpired);
    EXPECT_EQ(Registry().RedeemJoinToken(match.id, second, 0), std::nullopt);
    EXPECT_TRUE(Join(match, "10.0.0.4").Ok());  // addresses holding no token still get in
}

TEST_F(MatchRegistryLimitsTest, UnusedTokensHoldOnlyAShareOfTheSeats) {
    settings.maxUnusedJoinTokenPercent = 50;
    settings.joinTokenGrace = 3s;
    const Made match = Create(9);  // 8 seats besides the host: at most 4 unused tokens
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Join(match, "10.0.0." + std::to_string(i)).Ok()) << i;
    const auto busy = Join(match, "10.0.1.1");
    EXPECT_EQ(busy.status, MatchmakerStatus::TooManyRequests);
    EXPECT_EQ(busy.retryAfterSeconds, 3);
    // Once they had their time, the oldest unused one makes way for a newcomer.
    Pass(3s, match);
    EXPECT_TRUE(Join(match, "10.0.1.1").Ok());
    EXPECT_EQ(Registry().UnusedJoinTokens("10.0.0.0"), 0u);

    // Seats really taken at the relay are never given away.
    const Made small = Create(3);
    RelayToken a{}, b{};
    ASSERT_TRUE(Registry().Join(small.id, "", "10.0.2.1", a).Ok());
    ASSERT_EQ(Registry().RedeemJoinToken(small.id, a, 0), std::nullopt);
    ASSERT_TRUE(Registry().Join(small.id, "", "10.0.2.2", b).Ok());
    ASSERT_EQ(Registry().RedeemJoinToken(small.id, b, 1), std::nullopt);
    Pass(10s, small);
    EXPECT_EQ(Join(small, "10.0.2.3").status, MatchmakerStatus::Conflict);
}

}  // namespace
