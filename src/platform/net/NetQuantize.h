#pragma once
// Quantized values whose type declares their range and precision, so the wire format of a
// field or a parameter is read where the class declares it:
//
//   SyncVar<QuantizedVector3<-4096, 4096, std::centi>> positionSync{this, 0x100};  // cm over ±4 km
//   SyncVar<QuantizedAngle<std::deci>> rotationYSync{this, 0x200};                 // tenths of a degree
//
// The range is in whole units (metres, degrees), the step a std::ratio of the unit.
//
// A value is rounded to the nearest step when it is made (on the sender), so every peer
// holds exactly the same number; the error is at most half a step. Values outside the range
// are clamped into it; angles wrap into [0, 360). A non-finite value keeps its non-finite
// `value` (so a receiver's finiteness check still refuses it where it is made) but travels
// as the in-range step nearest zero: what crosses the wire is always finite and in range. On the wire a component is its step index, 0 up to Steps(): a reader
// refuses a larger index as outside the declared range. Movement fields (SyncVars of these
// types) travel in the session's per-client movement snapshots as deltas of step indices.

#include <algorithm>
#include <bit>
#include <concepts>
#include <cmath>
#include <cstdint>
#include <ratio>
#include <string>

#include "platform/math/Math.h"
#include "platform/net/NetReader.h"
#include "platform/net/NetWriter.h"

struct NetLimits;

namespace netquantize {

// Step index of `v` in [lo, hi] at `step`: round(v / step) - round(lo / step), clamped.
inline std::uint32_t Index(double v, double lo, double hi, double step) {
    const double qlo = std::ceil(lo / step - 1e-9), qhi = std::floor(hi / step + 1e-9);
    double q = std::isfinite(v) ? std::round(v / step) : std::clamp(0.0, qlo, qhi);
    q = std::clamp(q, qlo, qhi);
    return static_cast<std::uint32_t>(q - qlo);
}
inline double Value(std::uint32_t index, double lo, double step) {
    const double qlo = std::ceil(lo / step - 1e-9);
    return (qlo + static_cast<double>(index)) * step;
}
inline std::uint32_t Steps(double lo, double hi, double step) {
    return static_cast<std::uint32_t>(std::floor(hi / step + 1e-9) - std::ceil(lo / step - 1e-9));
}
inline int Bits(std::uint32_t steps) { return std::max(1, static_cast<int>(std::bit_width(steps))); }

}  // namespace netquantize

namespace netquantize {
template <class Step>
constexpr double StepOf() {
    return static_cast<double>(Step::num) / static_cast<double>(Step::den);
}
template <class Step>
std::string StepText() {
    return std::to_string(Step::num) + "/" + std::to_string(Step::den);
}
}  // namespace netquantize

// A float in [Min, Max] at `Step`.
template <std::int64_t Min, std::int64_t Max, class Step = std::ratio<1>>
struct QuantizedFloat {
    static constexpr double kStep = netquantize::StepOf<Step>();
    static_assert(kStep > 0.0 && Max > Min, "a quantized range needs Max > Min and a positive step");
    static_assert((static_cast<double>(Max) - Min) / kStep < 4.0e9, "too many steps for 32 bits");
    using Value = float;
    static constexpr int kComponents = 1;
    static constexpr bool kWraps = false;
    static std::uint32_t Steps() { return netquantize::Steps(Min, Max, kStep); }
    static int Bits() { return netquantize::Bits(Steps()); }
    static std::string Describe() {
        return "float[" + std::to_string(Min) + "," + std::to_string(Max) + "]/" + netquantize::StepText<Step>();
    }

    QuantizedFloat() : QuantizedFloat(0.0f) {}
    QuantizedFloat(float v) {  // NOLINT: rounds at the source
        SetIndex(0, netquantize::Index(v, Min, Max, kStep));
        if (!std::isfinite(v)) value = v;
    }
    operator float() const { return value; }
    bool operator==(const QuantizedFloat& o) const { return index_ == o.index_; }

    std::uint32_t Index(int) const { return index_; }
    void SetIndex(int, std::uint32_t i) {
        index_ = std::min(i, Steps());
        value = static_cast<float>(netquantize::Value(index_, Min, kStep));
    }

    float value = 0.0f;

private:
    std::uint32_t index_ = 0;
};

// A vector whose three components are each in [Min, Max] at `Step`.
template <std::int64_t Min, std::int64_t Max, class Step = std::ratio<1>>
struct QuantizedVector3 {
    static constexpr double kStep = netquantize::StepOf<Step>();
    static_assert(kStep > 0.0 && Max > Min, "a quantized range needs Max > Min and a positive step");
    static_assert((static_cast<double>(Max) - Min) / kStep < 4.0e9, "too many steps for 32 bits");
    using Value = Vector3;
    static constexpr int kComponents = 3;
    static constexpr bool kWraps = false;
    static std::uint32_t Steps() { return netquantize::Steps(Min, Max, kStep); }
    static int Bits() { return netquantize::Bits(Steps()); }
    static std::string Describe() {
        return "vec3[" + std::to_string(Min) + "," + std::to_string(Max) + "]/" + netquantize::StepText<Step>();
    }

    QuantizedVector3() : QuantizedVector3(Vector3(0)) {}
    QuantizedVector3(const Vector3& v) {  // NOLINT: rounds at the source
        for (int c = 0; c < 3; ++c) {
            SetIndex(c, netquantize::Index(v[c], Min, Max, kStep));
            if (!std::isfinite(v[c])) value[c] = v[c];
        }
    }
    operator Vector3() const { return value; }
    bool operator==(const QuantizedVector3& o) const {
        return index_[0] == o.index_[0] && index_[1] == o.index_[1] && index_[2] == o.index_[2];
    }

    std::uint32_t Index(int c) const { return index_[c]; }
    void SetIndex(int c, std::uint32_t i) {
        index_[c] = std::min(i, Steps());
        value[c] = static_cast<float>(netquantize::Value(index_[c], Min, kStep));
    }

    Vector3 value{0};

private:
    std::uint32_t index_[3] = {0, 0, 0};
};

// An angle in degrees at `Step` (a fraction of a degree), wrapped into [0, 360).
template <class Step>
struct QuantizedAngle {
    static constexpr double kStep = netquantize::StepOf<Step>();
    static_assert(kStep > 0.0 && kStep <= 90.0, "an angle step is in (0, 90] degrees");
    using Value = float;
    static constexpr int kComponents = 1;
    static constexpr bool kWraps = true;  // deltas go the short way round
    static std::uint32_t Steps() { return static_cast<std::uint32_t>(std::llround(360.0 / kStep)) - 1; }
    static int Bits() { return netquantize::Bits(Steps()); }
    static std::string Describe() { return "angle/" + netquantize::StepText<Step>(); }

    QuantizedAngle() : QuantizedAngle(0.0f) {}
    QuantizedAngle(float degrees) {  // NOLINT: rounds at the source
        const double n = static_cast<double>(Steps()) + 1;
        double q = std::isfinite(degrees) ? std::round(static_cast<double>(degrees) / kStep) : 0.0;
        q = std::fmod(q, n);
        if (q < 0) q += n;
        SetIndex(0, static_cast<std::uint32_t>(q) % static_cast<std::uint32_t>(n));
        if (!std::isfinite(degrees)) value = degrees;
    }
    operator float() const { return value; }
    bool operator==(const QuantizedAngle& o) const { return index_ == o.index_; }

    std::uint32_t Index(int) const { return index_; }
    void SetIndex(int, std::uint32_t i) {
        index_ = std::min(i, Steps());
        value = static_cast<float>(static_cast<double>(index_) * kStep);
    }

    float value = 0.0f;

private:
    std::uint32_t index_ = 0;
};

template <class T>
concept Quantized = requires(const T& t, T& m) {
    typename T::Value;
    { T::kComponents } -> std::convertible_to<int>;
    { T::Steps() } -> std::convertible_to<std::uint32_t>;
    { t.Index(0) } -> std::convertible_to<std::uint32_t>;
    m.SetIndex(0, 0u);
};

template <Quantized T>
void NetWrite(NetWriter& w, const T& v) {
    for (int c = 0; c < T::kComponents; ++c) w.WriteVarU32(v.Index(c));
}
template <Quantized T>
void NetRead(NetReader& r, T& v, const NetLimits&, const char* field) {
    for (int c = 0; c < T::kComponents; ++c) {
        const std::uint32_t i = r.ReadVarU32(field);
        if (r.Failed()) return;
        if (i > T::Steps()) {
            r.Fail("value " + std::to_string(i) + " outside the declared range " + T::Describe() + " (" + field + ")");
            return;
        }
        v.SetIndex(c, i);
    }
}
