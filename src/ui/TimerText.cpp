#include "ui/TimerText.h"

#include <cmath>
#include <cstdio>

std::string TimerText::Format(float seconds) {
    // Capped at 99:59 minutes so a runaway value keeps the label's width.
    constexpr long kMax = 99 * 60 + 59;
    long whole = std::isfinite(seconds) && seconds > 0.0f ? static_cast<long>(std::ceil(seconds)) : 0;
    if (whole > kMax) whole = kMax;
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

std::string TimerText::ZoneTimer(float seconds) { return seconds < 0.0f ? std::string() : Format(seconds); }
