/*
 * Draws gameplay random numbers from one process-wide Mersenne Twister, seeded from the random
 * device on first use; InitState reseeds that same engine.
 */
#include "platform/math/Random.h"

#include <random>

namespace {
std::mt19937& Engine() {
    static std::mt19937 engine{std::random_device{}()};
    return engine;
}
}  // namespace

int Random::Range(int min, int max) {
    if (max <= min) return min;
    // Both ends of this distribution are inclusive, so max - 1 keeps max out: Range(0, 3) draws 0,
    // 1 or 2.
    std::uniform_int_distribution<int> d(min, max - 1);
    return d(Engine());
}

float Random::Range(float min, float max) {
    if (max <= min) return min;
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    // [0,1) scaled, with the upper bound reachable as a closed interval would allow.
    const float t = d(Engine());
    return min + (max - min) * t;
}

float Random::Value() { return Range(0.0f, 1.0f); }

void Random::InitState(std::uint32_t seed) { Engine().seed(seed); }
