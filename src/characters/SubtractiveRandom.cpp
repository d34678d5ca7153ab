/*
 * Produces a repeatable sequence of numbers from a seed. The constructor fills and mixes slots 1
 * to 55 of a table; Next then walks two indices around it, subtracts one slot from the other and
 * stores the result back, so every draw changes the state for later draws. The other methods build
 * on that one draw.
 */
#include "characters/SubtractiveRandom.h"

#include <cmath>
#include <limits>

namespace {

constexpr std::int32_t kSeedBase = 161803398;

// Two's-complement wrapping arithmetic: the method is defined on 32-bit integers that wrap,
// which only matters for seeds above kSeedBase; doing it through unsigned values keeps those
// seeds well defined too.
std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

SubtractiveRandom::SubtractiveRandom(std::int32_t seed) {
    // The smallest integer has no positive counterpart, so it is replaced by the largest one.
    const std::int32_t magnitude =
        seed == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max() : std::abs(seed);
    std::int32_t mj = kSeedBase - magnitude;
    seedArray_[55] = mj;
    std::int32_t mk = 1;
    for (int i = 1; i < 55; ++i) {
        const int ii = (21 * i) % 55;
        // 21 and 55 share no factor, so i = 1, 2, 3 give slots 21, 42, 8 and slots 1 to 54 are
        // filled once each.
        seedArray_[static_cast<size_t>(ii)] = mk;
        mk = WrapSub(mj, mk);
        if (mk < 0) mk = WrapAdd(mk, kModulus);
        mj = seedArray_[static_cast<size_t>(ii)];
    }
    for (int pass = 1; pass < 5; ++pass) {
        for (int i = 1; i < 56; ++i) {
            auto& value = seedArray_[static_cast<size_t>(i)];
            // The partner lies 31 slots ahead, wrapped into 1 to 55: slot 1 pairs with 32, slot 25
            // with 1.
            value = WrapSub(value, seedArray_[static_cast<size_t>(1 + (i + 30) % 55)]);
            if (value < 0) value = WrapAdd(value, kModulus);
        }
    }
    inext_ = 0;
    inextp_ = 21;
}

std::int32_t SubtractiveRandom::Next() {
    if (++inext_ >= 56) inext_ = 1;
    if (++inextp_ >= 56) inextp_ = 1;
    std::int32_t value = WrapSub(seedArray_[static_cast<size_t>(inext_)], seedArray_[static_cast<size_t>(inextp_)]);
    if (value == kModulus) --value;
    if (value < 0) value = WrapAdd(value, kModulus);
    seedArray_[static_cast<size_t>(inext_)] = value;
    return value;
}

double SubtractiveRandom::NextDouble() { return Next() * (1.0 / kModulus); }

std::int32_t SubtractiveRandom::Next(std::int32_t min, std::int32_t max) {
    const double u = NextDouble();
    if (max <= min) return min;
    // The range needs 64 bits: from the smallest to the largest integer it is 4294967295.
    const std::int64_t range = static_cast<std::int64_t>(max) - min;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(u * static_cast<double>(range)) + min);
}
