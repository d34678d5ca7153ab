#pragma once
// The seeded generator of shots: Knuth's subtractive method with a lag table of 55 values,
// seeded the classic way (161803398 − |seed| folded through the table, then four mixing
// passes). Every machine that replays a shot with the same seed computes the same pellet
// directions, so only integer arithmetic decides a value; the one conversion to a fraction
// is a single IEEE multiplication, identical on every build.
//
// Known outputs: seed 1 starts 534011718, 237820880, 1002897798; Next(-40, 40) with seed 42
// starts 13, -29, -30, 1, -27, -19.

#include <array>
#include <cstdint>

class SubtractiveRandom {
public:
    static constexpr std::int32_t kModulus = 2147483647;  // values are in [0, kModulus)

    explicit SubtractiveRandom(std::int32_t seed);

    // A raw value in [0, kModulus).
    std::int32_t Next();
    // An integer in [min, max): min + ⌊u × (max − min)⌋ for a uniform u in [0, 1); min when
    // the bounds are equal or reversed (a value is drawn either way, so sequences stay aligned).
    std::int32_t Next(std::int32_t min, std::int32_t max);
    // A uniform fraction in [0, 1).
    double NextDouble();

private:
    std::array<std::int32_t, 56> seedArray_{};
    int inext_ = 0;
    int inextp_ = 21;
};
