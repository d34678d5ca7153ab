#pragma once
// Countdown texts of the HUD: "m:ss" from the seconds rounded up, so a timer never shows
// 0:00 while time is left (59.6 s reads "1:00", 0.2 s reads "0:01"). Negative, infinite or
// not-a-number inputs read "0:00".

#include <string>

class TimerText {
public:
    static std::string Format(float seconds);
    // A zone timer: Format for a time of 0 or more, "" for a negative one (nothing to show).
    static std::string ZoneTimer(float seconds);
};
