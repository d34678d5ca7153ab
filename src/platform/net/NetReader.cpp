/*
 * Decodes values from a byte buffer, checking bounds and content before handing anything out. The
 * first failure is kept in error_, and later reads then return zero, empty or identity values
 * without moving, so a caller can read several fields and test Failed() once. Fixed-width reads
 * ask Need for room, variable-length integers go through ReadVarint, and strings and blobs through
 * ReadLengthPrefixed. A failed read leaves the position where its field began, which is why the
 * compound reads save and restore it.
 */
#include "platform/net/NetReader.h"

#include <bit>
#include <cmath>
#include <cstring>

void NetReader::Fail(std::string reason) {
    // An empty error_ stands for no failure, so an empty reason is replaced by a text. Only the
    // first reason is kept, since later ones are usually its consequences.
    if (error_.empty()) error_ = reason.empty() ? std::string("read failed") : std::move(reason);
}

void NetReader::FailField(std::string reason, const char* field) {
    if (!error_.empty()) return;
    reason += " (field ";
    reason += field ? field : "?";
    reason += ')';
    error_ = std::move(reason);
}

// Lets a message be refused when bytes are left over after its last field; it does nothing if a
// read has already failed.
void NetReader::ExpectEnd(const char* field) {
    if (Ok() && Remaining() > 0) FailField(std::to_string(Remaining()) + " trailing bytes", field);
}

// Consumes nothing. After an earlier failure it returns false without touching the stored error.
bool NetReader::Need(std::size_t bytes, const char* what, const char* field) {
    if (Failed()) return false;
    if (Remaining() >= bytes) return true;
    FailField(std::string("out of data reading ") + what + ": need " + std::to_string(bytes) + ", " +
                  std::to_string(Remaining()) + " left",
              field);
    return false;
}

std::uint8_t NetReader::ReadU8(const char* field) {
    if (!Need(1, "u8", field)) return 0;
    return data_[position_++];
}

std::uint16_t NetReader::ReadU16(const char* field) {
    if (!Need(2, "u16", field)) return 0;
    const auto value = static_cast<std::uint16_t>(data_[position_] | (data_[position_ + 1] << 8));
    position_ += 2;
    return value;
}

std::uint32_t NetReader::ReadU32(const char* field) {
    if (!Need(4, "u32", field)) return 0;
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | data_[position_ + static_cast<std::size_t>(i)];
    position_ += 4;
    return value;
}

bool NetReader::ReadBool(const char* field) {
    if (!Need(1, "bool", field)) return false;
    // Looked at before the position moves, so a refused byte stays unread.
    const std::uint8_t byte = data_[position_];
    if (byte > 1) {
        FailField("invalid bool: " + std::to_string(byte), field);
        return false;
    }
    ++position_;
    return byte == 1;
}

// Each byte carries 7 bits, lowest group first, and its top bit says that another follows. AC 02
// gives 0x2C | (2 << 7) = 300. The local cursor `at` is stored in position_ only on success.
std::uint64_t NetReader::ReadVarint(int maxBits, const char* what, const char* field) {
    if (Failed()) return 0;
    std::uint64_t value = 0;
    std::size_t at = position_;
    for (int shift = 0;; shift += 7) {
        if (at >= data_.size()) {
            FailField(std::string("out of data reading ") + what, field);
            return 0;
        }
        const std::uint8_t byte = data_[at++];
        const std::uint64_t bits = byte & 0x7Fu;
        // The last byte of a maximal encoding may carry only the bits that are left.
        if (shift + 7 > maxBits && (bits >> (maxBits - shift)) != 0) {
            FailField(std::string(what) + " out of range", field);
            return 0;
        }
        value |= bits << shift;
        if ((byte & 0x80u) == 0) break;
        // With 32 bits the fifth byte (shift 28) must be the last, with 64 bits the tenth (shift
        // 63). Stopping here also keeps the shift below the width of `value`.
        if (shift + 7 >= maxBits) {
            FailField(std::string(what) + " too long", field);
            return 0;
        }
    }
    position_ = at;
    return value;
}

std::uint32_t NetReader::ReadVarU32(const char* field) {
    return static_cast<std::uint32_t>(ReadVarint(32, "varint32", field));
}

std::uint64_t NetReader::ReadVarU64(const char* field) { return ReadVarint(64, "varint64", field); }

std::int32_t NetReader::ReadVarI32(const char* field) {
    const std::uint32_t bits = ReadVarU32(field);
    // Undoes zigzag coding, where the low bit is the sign: 0, 1, 2, 3 become 0, -1, 1, -2. For 3,
    // 1 ^ 0xFFFFFFFF is 0xFFFFFFFE, which is -2.
    return static_cast<std::int32_t>((bits >> 1) ^ (0u - (bits & 1u)));
}

std::int64_t NetReader::ReadVarI64(const char* field) {
    const std::uint64_t bits = ReadVarU64(field);
    return static_cast<std::int64_t>((bits >> 1) ^ (std::uint64_t{0} - (bits & 1u)));
}

float NetReader::ReadFloat(const char* field) {
    if (!Need(4, "float", field)) return 0.0f;
    const std::size_t start = position_;
    const float value = std::bit_cast<float>(ReadU32(field));
    if (!std::isfinite(value)) {
        // ReadU32 has already moved past the four bytes, so the position is put back.
        position_ = start;
        FailField("float not finite", field);
        return 0.0f;
    }
    return value;
}

glm::vec3 NetReader::ReadVector3(const char* field) {
    // Asking for all 12 bytes at once reports short input as a missing vector3 and not as a
    // missing component.
    if (!Need(12, "vector3", field)) return glm::vec3(0.0f);
    const std::size_t start = position_;
    glm::vec3 value;
    value.x = ReadFloat(field);
    value.y = ReadFloat(field);
    value.z = ReadFloat(field);
    if (Failed()) {
        position_ = start;
        return glm::vec3(0.0f);
    }
    return value;
}

glm::quat NetReader::ReadQuaternion(const char* field) {
    // Returned on every failure, so the caller still gets a valid rotation.
    glm::quat identity;
    identity.x = identity.y = identity.z = 0.0f;
    identity.w = 1.0f;
    if (!Need(16, "quaternion", field)) return identity;
    const std::size_t start = position_;
    glm::quat value;
    value.x = ReadFloat(field);
    value.y = ReadFloat(field);
    value.z = ReadFloat(field);
    value.w = ReadFloat(field);
    if (Failed()) {
        position_ = start;
        return identity;
    }
    // In double: the squares of finite floats can overflow a float.
    const double length = std::sqrt(double(value.x) * value.x + double(value.y) * value.y +
                                    double(value.z) * value.z + double(value.w) * value.w);
    // Dividing by a length near zero would give useless components. Other lengths are accepted and
    // scaled to one: (0, 0, 0, 2) becomes (0, 0, 0, 1).
    if (!(length > 1e-6)) {
        position_ = start;
        FailField("quaternion of zero length", field);
        return identity;
    }
    value.x = static_cast<float>(value.x / length);
    value.y = static_cast<float>(value.y / length);
    value.z = static_cast<float>(value.z / length);
    value.w = static_cast<float>(value.w / length);
    return value;
}

std::span<const std::uint8_t> NetReader::ReadLengthPrefixed(std::size_t maxBytes, const char* what,
                                                            const char* field) {
    if (Failed()) return {};
    const std::size_t start = position_;
    // Read at full 64-bit width and compared before the cast to size_t, so a huge length is
    // refused rather than cut down to a small one.
    const std::uint64_t length = ReadVarint(64, "length", field);
    if (Failed()) return {};
    if (length > maxBytes) {
        position_ = start;
        FailField(std::string(what) + " too long: " + std::to_string(length) + " > " + std::to_string(maxBytes),
                  field);
        return {};
    }
    if (length > Remaining()) {
        // Taken before the position goes back, because afterwards Remaining() would count the
        // length prefix as well.
        const std::size_t left = Remaining();
        position_ = start;
        FailField(std::string("out of data reading ") + what + ": need " + std::to_string(length) + ", " +
                      std::to_string(left) + " left",
                  field);
        return {};
    }
    const auto bytes = data_.subspan(position_, static_cast<std::size_t>(length));
    position_ += bytes.size();
    return bytes;
}

// The view points into the reader's buffer and must not outlive it; ReadString makes a copy. The
// limit counts bytes, not characters.
std::string_view NetReader::ReadStringView(std::size_t maxBytes, const char* field) {
    const std::size_t start = position_;
    const auto bytes = ReadLengthPrefixed(maxBytes, "string", field);
    if (Failed()) return {};
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!IsValidUtf8(text)) {
        position_ = start;
        FailField("string not valid UTF-8", field);
        return {};
    }
    // NUL is valid UTF-8, so it needs its own test; code that treats the text as a C string would
    // stop at it.
    if (text.find('\0') != std::string_view::npos) {
        position_ = start;
        FailField("string contains NUL", field);
        return {};
    }
    return text;
}

std::string NetReader::ReadString(std::size_t maxBytes, const char* field) {
    return std::string(ReadStringView(maxBytes, field));
}

std::span<const std::uint8_t> NetReader::ReadBytes(std::size_t maxBytes, const char* field) {
    return ReadLengthPrefixed(maxBytes, "blob", field);
}

void NetReader::ReadFixed(std::span<std::uint8_t> out, const char* field) {
    if (!Need(out.size(), "bytes", field)) {
        // On failure the whole output is zeroed, so the caller sees neither old contents nor a
        // partial copy.
        std::memset(out.data(), 0, out.size());
        return;
    }
    std::memcpy(out.data(), data_.data() + position_, out.size());
    position_ += out.size();
}

bool NetReader::IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        std::uint32_t code = 0;
        // The smallest code point that needs this many bytes; anything below it is an overlong
        // form. C0 80 decodes to 0, which is under 0x80, and is refused.
        std::uint32_t minimum = 0;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1Fu;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0Fu;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07u;
            minimum = 0x10000;
        } else {
            return false;
        }
        // The lead byte and its `extra` followers must all fit: with 2 bytes left, a three-byte
        // sequence (extra 2) is refused before p[2] is read.
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            // Each follower adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            code = (code << 6) | (p[i] & 0x3Fu);
        }
        // Also refuses values beyond the Unicode range and the surrogates, which are not
        // characters by themselves.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        p += extra + 1;
    }
    return true;
}
