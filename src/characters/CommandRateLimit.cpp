/*
 * Refills tokens from the time elapsed between calls, so no timer is needed.
 */
#include "characters/CommandRateLimit.h"

#include <algorithm>

bool CommandRateLimit::Allow(double now) {
    if (last_ >= 0.0 && now > last_) tokens_ = std::min(Burst, tokens_ + static_cast<float>(now - last_) * PerSecond);
    // Never rewinds, so no interval is credited twice.
    last_ = std::max(last_, now);
    if (tokens_ < 1.0f) return false;
    tokens_ -= 1.0f;
    return true;
}
