#pragma once
// Encodes one message of the session layer's wire format: little-endian fixed-size values,
// LEB128 varints (zig-zag for signed), IEEE floats, length-prefixed UTF-8 strings and blobs.
// The buffer is kept across Clear(), so a writer reused per message stops allocating once
// it has grown to the largest message. The writer does not check what it is given (strings
// are assumed to be UTF-8 within the reader's limit); NetReader checks everything.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/net/NetTypes.h"

class NetWriter {
public:
    NetWriter() = default;
    explicit NetWriter(std::size_t reserveBytes) { buffer_.reserve(reserveBytes); }

    void Clear() { buffer_.clear(); }
    std::span<const std::uint8_t> Data() const { return buffer_; }
    std::size_t Size() const { return buffer_.size(); }

    void WriteU8(std::uint8_t value) { buffer_.push_back(value); }
    void WriteU16(std::uint16_t value);
    void WriteU32(std::uint32_t value);
    void WriteBool(bool value) { buffer_.push_back(value ? 1 : 0); }
    void WriteVarU32(std::uint32_t value) { WriteVarU64(value); }
    void WriteVarU64(std::uint64_t value);
    void WriteVarI32(std::int32_t value);  // zig-zag, then varint
    void WriteVarI64(std::int64_t value);
    void WriteFloat(float value);
    void WriteVector3(const glm::vec3& value);     // x, y, z
    void WriteQuaternion(const glm::quat& value);  // x, y, z, w
    void WriteString(std::string_view text);       // varint byte length, then the bytes
    void WriteBytes(std::span<const std::uint8_t> bytes);  // varint length, then the bytes
    void WriteFixed(std::span<const std::uint8_t> bytes);  // the bytes alone
    void WriteNetworkId(NetworkId id) { WriteVarU32(id); }

private:
    std::vector<std::uint8_t> buffer_;
};
