#pragma once
// The engine's gameplay random numbers: integers uniformly in [min, max) (min when the
// bounds are equal or reversed), floats uniformly in [min, max]. Not for shots: their
// generator must be reproducible across machines and lives with the ray code.

#include <cstdint>

class Random {
public:
    static int Range(int min, int max);
    static float Range(float min, float max);
    static float Value();  // [0, 1]
    static void InitState(std::uint32_t seed);
};
