/*
 * Appends encoded values to the end of one growing byte buffer, so the order of the calls is the
 * layout of the message. Nothing marks the type of a value, so a reader has to ask for the same
 * types in the same order.
 */
#include "platform/net/NetWriter.h"

#include <bit>

void NetWriter::WriteU16(std::uint16_t value) {
    buffer_.push_back(static_cast<std::uint8_t>(value));
    buffer_.push_back(static_cast<std::uint8_t>(value >> 8));
}

void NetWriter::WriteU32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) buffer_.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Seven bits go out per byte, lowest first, and the top bit says that more follow: 300 becomes
// 0xAC 0x02.
void NetWriter::WriteVarU64(std::uint64_t value) {
    while (value >= 0x80) {
        buffer_.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    buffer_.push_back(static_cast<std::uint8_t>(value));
}

void NetWriter::WriteVarI32(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    // Zig-zag keeps small negatives short: 0, -1, 1, -2 become 0, 1, 2, 3. Shifting the unsigned
    // copy lets the sign bit drop off cleanly.
    WriteVarU32((bits << 1) ^ (value < 0 ? 0xFFFFFFFFu : 0u));
}

void NetWriter::WriteVarI64(std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    WriteVarU64((bits << 1) ^ (value < 0 ? ~std::uint64_t{0} : std::uint64_t{0}));
}

void NetWriter::WriteFloat(float value) { WriteU32(std::bit_cast<std::uint32_t>(value)); }

void NetWriter::WriteVector3(const glm::vec3& value) {
    WriteFloat(value.x);
    WriteFloat(value.y);
    WriteFloat(value.z);
}

void NetWriter::WriteQuaternion(const glm::quat& value) {
    WriteFloat(value.x);
    WriteFloat(value.y);
    WriteFloat(value.z);
    WriteFloat(value.w);
}

void NetWriter::WriteString(std::string_view text) {
    WriteVarU64(text.size());
    buffer_.insert(buffer_.end(), text.begin(), text.end());
}

void NetWriter::WriteBytes(std::span<const std::uint8_t> bytes) {
    WriteVarU64(bytes.size());
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void NetWriter::WriteFixed(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}
