// The seeded generator of shots must give the same numbers on every machine and build.

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "characters/SubtractiveRandom.h"

namespace {

// Pins the integer generator behind pellet spread: fixed sequences first, then two instances with
// one seed compared draw by draw, as two peers would run them. The six draws for seed 42 are the
// ones the pellet offset test relies on, so changing the generator breaks both.
TEST(SubtractiveRandom, ReproducesTheKnownSequences) {
    SubtractiveRandom one(1);
    EXPECT_EQ(one.Next(), 534011718);
    EXPECT_EQ(one.Next(), 237820880);
    EXPECT_EQ(one.Next(), 1002897798);

    SubtractiveRandom fortyTwo(42);
    std::vector<int> draws;
    for (int i = 0; i < 6; ++i) draws.push_back(fortyTwo.Next(-40, 40));
    EXPECT_EQ(draws, (std::vector<int>{13, -29, -30, 1, -27, -19}));
}

TEST(SubtractiveRandom, SameSeedSameSequenceAndBoundsHold) {
    // The smallest int is a special case: its magnitude does not fit in an int.
    for (int seed : {0, 17, 255, -17, 200000000, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(seed);
        SubtractiveRandom a(seed), b(seed);
        for (int i = 0; i < 2000; ++i) {
            const int x = a.Next(-40, 40);
            ASSERT_EQ(x, b.Next(-40, 40));
            ASSERT_GE(x, -40);
            ASSERT_LT(x, 40);
            const int raw = a.Next();
            ASSERT_EQ(raw, b.Next());
            ASSERT_GE(raw, 0);
            ASSERT_LT(raw, SubtractiveRandom::kModulus);
        }
    }
    // A negative seed starts like its magnitude.
    SubtractiveRandom negative(-1), positive(1);
    EXPECT_EQ(negative.Next(), positive.Next());
}

TEST(SubtractiveRandom, EmptyRangesGiveTheMinimumAndStillDraw) {
    SubtractiveRandom a(9), b(9);
    EXPECT_EQ(a.Next(0, 0), 0);
    EXPECT_EQ(a.Next(5, 3), 5);
    // Two discarded draws match the two empty-range calls on `a`; an early return without drawing
    // would leave `a` two values behind.
    b.Next();
    b.Next();
    EXPECT_EQ(a.Next(), b.Next()) << "each draw uses one value, so peers stay in step";
}

}  // namespace
