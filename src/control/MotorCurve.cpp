/*
 * Evaluate sorts pointers to the keys, finds the pair around the requested time and blends their
 * values and slopes, leaving the stored keys untouched.
 */
#include "control/MotorCurve.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/ComponentType.h"

MotorCurve MotorCurve::Flat(std::initializer_list<std::pair<float, float>> points) {
    MotorCurve curve;
    for (auto [time, value] : points) curve.keys.push_back({time, value, 0.0f, 0.0f});
    return curve;
}

float MotorCurve::Evaluate(float time) const {
    // NaN would defeat the comparisons below, so it yields the first listed key's value.
    if (keys.empty() || std::isnan(time)) return keys.empty() ? 0.0f : keys.front().value;
    // Data files are not trusted to list keys in order; the few keys of a curve sort cheaply.
    const MotorCurveKey* sorted[16];
    std::vector<const MotorCurveKey*> many;
    const MotorCurveKey** begin = sorted;
    size_t n = keys.size();
    // Up to 16 keys use the stack array and need no allocation.
    if (n > 16) {
        many.resize(n);
        begin = many.data();
    }
    for (size_t i = 0; i < n; ++i) begin[i] = &keys[i];
    std::sort(begin, begin + n, [](auto* a, auto* b) { return a->time < b->time; });
    if (time <= begin[0]->time) return begin[0]->value;
    if (time >= begin[n - 1]->time) return begin[n - 1]->value;
    // Needs no bound check, because time is already known to lie before the last key.
    size_t i = 1;
    while (begin[i]->time < time) ++i;
    const MotorCurveKey& a = *begin[i - 1];
    const MotorCurveKey& b = *begin[i];
    const float span = b.time - a.time;
    if (!(span > 0)) return b.value;
    // Multiplying tangents by span converts slopes per unit of time to slopes per unit of u. Flat
    // keys (0, 0) and (2, 10) at time 0.5 give u = 0.25 and 1.5625.
    const float u = (time - a.time) / span, u2 = u * u, u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * a.value + (u3 - 2 * u2 + u) * span * a.outTangent + (-2 * u3 + 3 * u2) * b.value +
           (u3 - u2) * span * b.inTangent;
}

KORVO_RECORD(MotorCurve, Field("keys", &MotorCurve::keys))
