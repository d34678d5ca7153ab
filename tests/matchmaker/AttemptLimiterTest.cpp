#include <gtest/gtest.h>

#include "matchmaker/AttemptLimiter.h"

using namespace std::chrono_literals;

namespace {

TEST(AttemptLimiter, BurstThenRefillPerAddress) {
    AttemptLimiter limiter(2, 10s, 100);
    const auto t0 = std::chrono::steady_clock::time_point(1h);
    EXPECT_TRUE(limiter.TryTake("a", t0));
    EXPECT_TRUE(limiter.TryTake("a", t0));
    EXPECT_FALSE(limiter.TryTake("a", t0));
    EXPECT_TRUE(limiter.TryTake("b", t0));  // its own bucket
    EXPECT_FALSE(limiter.TryTake("a", t0 + 9s));
    EXPECT_TRUE(limiter.TryTake("a", t0 + 10s));
    EXPECT_FALSE(limiter.TryTake("a", t0 + 10s));
    limiter.GiveBack("a");
    EXPECT_TRUE(limiter.TryTake("a", t0 + 10s));
    // Refill never exceeds the burst, however long the pause.
    EXPECT_TRUE(limiter.TryTake("a", t0 + 1h));
    EXPECT_TRUE(limiter.TryTake("a", t0 + 1h));
    EXPECT_FALSE(limiter.TryTake("a", t0 + 1h));
}

TEST(AttemptLimiter, StaysBoundedWithoutFreeingTheLimitedAddress) {
    AttemptLimiter limiter(2, 60s, 3);
    const auto t0 = std::chrono::steady_clock::time_point(1h);
    limiter.TryTake("guesser", t0);
    limiter.TryTake("guesser", t0);
    // Many other addresses arrive: the table stays at its bound, and the address with no
    // attempts left is the last to be forgotten, so it stays limited.
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(limiter.TryTake("other" + std::to_string(i), t0 + 1s));
    EXPECT_LE(limiter.Tracked(), 3u);
    EXPECT_FALSE(limiter.TryTake("guesser", t0 + 1s));
}

}  // namespace
