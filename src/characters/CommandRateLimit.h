#pragma once
// A token bucket for requests a client may repeat (chat lines, cosmetic commands): `Burst`
// at once, then `PerSecond` sustained, on the game clock.

class CommandRateLimit {
public:
    CommandRateLimit(float perSecond, float burst) : PerSecond(perSecond), Burst(burst), tokens_(burst) {}

    float PerSecond;
    float Burst;

    // Takes one token at time `now`; false when none is left.
    bool Allow(double now);

private:
    float tokens_;
    double last_ = -1.0;
};
