#pragma once
// Tunable values of the data (templates, preferences) kept within a sane range: a value
// outside [lo, hi] is clamped and a non-finite one replaced by `fallback`, each time with one
// logged error naming `field`, so a typo in a template never turns into an infinite turn,
// a NaN or an untouchable button.

#include <string_view>

// Returns whether `value` was changed.
bool KeepInRange(float& value, float lo, float hi, float fallback, std::string_view field);
