#pragma once
// Decodes one message of the wire format NetWriter produces. Every read is bounds-checked
// and validated (floats finite, strings valid UTF-8 within their limit, varints within
// their width). The first failure is sticky: it records a reason naming the field ("string
// too long: 70000 > 4096 (field name)"), later reads return zero values and consume
// nothing, so a decoder reads a whole message and checks Ok() once. Bad input never throws.
// Views (ReadStringView, ReadBytes) point into the decoded buffer and live as long as it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/net/NetTypes.h"

class NetReader {
public:
    explicit NetReader(std::span<const std::uint8_t> data) : data_(data) {}

    bool Ok() const { return error_.empty(); }
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }  // empty while Ok()
    std::size_t Position() const { return position_; }
    std::size_t Remaining() const { return data_.size() - position_; }

    // Fails with `reason` unless already failed (for checks of decoded values, such as an
    // unknown message id, so they share the sticky state).
    void Fail(std::string reason);
    // Fails when bytes are left ("3 trailing bytes (field message)").
    void ExpectEnd(const char* field = "message");

    std::uint8_t ReadU8(const char* field);
    std::uint16_t ReadU16(const char* field);
    std::uint32_t ReadU32(const char* field);
    bool ReadBool(const char* field);  // 0 or 1; any other byte fails
    std::uint32_t ReadVarU32(const char* field);
    std::uint64_t ReadVarU64(const char* field);
    std::int32_t ReadVarI32(const char* field);
    std::int64_t ReadVarI64(const char* field);
    float ReadFloat(const char* field);  // NaN and infinities fail
    glm::vec3 ReadVector3(const char* field);
    // Finite and not near zero length; returned normalized. Identity on failure.
    glm::quat ReadQuaternion(const char* field);
    // At most maxBytes bytes of valid UTF-8 without NUL characters.
    std::string ReadString(std::size_t maxBytes, const char* field);
    std::string_view ReadStringView(std::size_t maxBytes, const char* field);
    // A length-prefixed blob of at most maxBytes.
    std::span<const std::uint8_t> ReadBytes(std::size_t maxBytes, const char* field);
    // Exactly out.size() bytes, copied into out (zeroed on failure).
    void ReadFixed(std::span<std::uint8_t> out, const char* field);
    NetworkId ReadNetworkId(const char* field) { return ReadVarU32(field); }
    // Every byte left (none once failed); the message then ends here.
    std::span<const std::uint8_t> ReadRest() {
        if (Failed()) return {};
        auto rest = data_.subspan(position_);
        position_ = data_.size();
        return rest;
    }

    // Strict UTF-8: no overlong forms, surrogates or code points above U+10FFFF.
    static bool IsValidUtf8(std::string_view text);

private:
    bool Need(std::size_t bytes, const char* what, const char* field);
    void FailField(std::string reason, const char* field);
    std::uint64_t ReadVarint(int maxBits, const char* what, const char* field);
    std::span<const std::uint8_t> ReadLengthPrefixed(std::size_t maxBytes, const char* what, const char* field);

    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
    std::string error_;
};
