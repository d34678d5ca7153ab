/*
 * Decodes 16-bit integers, which travel as 32-bit varints, and fails the reader when the value
 * does not fit, so 70000 is refused rather than wrapped to 4464.
 */
#include "platform/net/NetSerialize.h"

#include <limits>

void NetRead(NetReader& r, std::uint16_t& v, const NetLimits&, const char* f) {
    const std::uint32_t raw = r.ReadVarU32(f);
    // A failed read gives 0, which passes this test.
    if (raw > std::numeric_limits<std::uint16_t>::max()) {
        r.Fail(std::string("value out of range (") + f + ")");
        return;
    }
    v = static_cast<std::uint16_t>(raw);
}

void NetRead(NetReader& r, std::int16_t& v, const NetLimits&, const char* f) {
    const std::int32_t raw = r.ReadVarI32(f);
    if (raw < std::numeric_limits<std::int16_t>::min() || raw > std::numeric_limits<std::int16_t>::max()) {
        r.Fail(std::string("value out of range (") + f + ")");
        return;
    }
    v = static_cast<std::int16_t>(raw);
}
