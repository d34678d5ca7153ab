/*
 * Corrects one float setting in place and reports the change.
 */
#include "control/SettingRange.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/log/Log.h"

bool KeepInRange(float& value, float lo, float hi, float fallback, std::string_view field) {
    if (std::isfinite(value) && value >= lo && value <= hi) return false;
    // Finiteness is tested first because std::clamp lets NaN through. In the range 0.02 to 2, 5
    // becomes 2.
    const float used = std::isfinite(value) ? std::clamp(value, lo, hi) : fallback;
    Log::Error("Controls: " + std::string(field) + " " + std::to_string(value) + " is outside " + std::to_string(lo) +
               ".." + std::to_string(hi) + "; using " + std::to_string(used));
    // Assigned after logging, which prints the rejected value.
    value = used;
    return true;
}
