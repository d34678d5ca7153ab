/*
 * Turns relay messages into fixed-layout datagrams and back, and converts tokens and match ids to
 * and from hex. Encode and Decode are mirror images: both put the match id at byte 6 and the
 * type's own fields from byte 14, and both take the length from SizeOf. A change to one type's
 * layout therefore has to be made in all three. Decode checks everything it reads and reports the
 * reason for a failure as text.
 */
#include "platform/net/RelayMessage.h"

#include <cstring>

namespace {

constexpr std::uint8_t kMagic[4] = {'K', 'R', 'L', 'Y'};
constexpr std::size_t kHeader = 6;

// Whole datagram length, header included. ClientNotice is the longest: 6 + 8 + 4 + 2 + 16 = 36,
// exactly kMaxSize, so a longer type needs a larger buffer.
std::size_t SizeOf(RelayMessageType type) {
    switch (type) {
        case RelayMessageType::Register:
        case RelayMessageType::Join: return kHeader + 8 + 16;
        case RelayMessageType::Registered:
        case RelayMessageType::Admitted: return kHeader + 8;
        case RelayMessageType::ClientNotice: return kHeader + 8 + 4 + 2 + 16;
        case RelayMessageType::Open: return kHeader + 8 + 4 + 16;
        case RelayMessageType::Refused: return kHeader + 8 + 1;
    }
    return 0;
}

// Shifting bytes out one at a time gives little-endian output on any processor and needs no
// alignment of `p`.
void PutU64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t GetU64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    // The byte is widened before the shift; as a plain int, shifting it by 32 or more would be
    // undefined.
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}
std::uint32_t GetU32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

// Accepts both letter cases; -1 marks a character that is no hex digit, which the parsers test
// for.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr char kDigits[] = "0123456789abcdef";

}  // namespace

// Only the fields that belong to `type` are written; others set on the message are ignored.
RelayMessage::Bytes RelayMessage::Encode() const {
    Bytes out;
    std::uint8_t* p = out.data.data();
    std::memcpy(p, kMagic, 4);
    p[4] = kVersion;
    p[5] = static_cast<std::uint8_t>(type);
    PutU64(p + 6, matchId);
    switch (type) {
        case RelayMessageType::Register:
        case RelayMessageType::Join: std::memcpy(p + 14, token.data(), 16); break;
        case RelayMessageType::Registered:
        case RelayMessageType::Admitted: break;
        case RelayMessageType::ClientNotice:
            PutU32(p + 14, session);
            // Low byte first: port 0x1234 is stored as 0x34, 0x12.
            p[18] = static_cast<std::uint8_t>(port);
            p[19] = static_cast<std::uint8_t>(port >> 8);
            std::memcpy(p + 20, token.data(), 16);
            break;
        case RelayMessageType::Open:
            PutU32(p + 14, session);
            std::memcpy(p + 18, token.data(), 16);
            break;
        case RelayMessageType::Refused: p[14] = static_cast<std::uint8_t>(refusal); break;
    }
    out.size = SizeOf(type);
    return out;
}

bool RelayMessage::IsRelayDatagram(std::span<const std::uint8_t> bytes) {
    // The length test comes first, so memcmp never reads past a datagram shorter than four bytes.
    return bytes.size() >= 4 && std::memcmp(bytes.data(), kMagic, 4) == 0;
}

// Each check makes the next read valid: magic, then header length, version, type and exact length.
// Only then are the fields read at fixed offsets.
bool RelayMessage::Decode(std::span<const std::uint8_t> bytes, RelayMessage& out, std::string& error) {
    if (!IsRelayDatagram(bytes)) {
        error = "not a relay datagram";
        return false;
    }
    if (bytes.size() < kHeader) {
        error = "relay datagram of " + std::to_string(bytes.size()) + " bytes has no header";
        return false;
    }
    const std::uint8_t* p = bytes.data();
    if (p[4] != kVersion) {
        error = "relay datagram of version " + std::to_string(p[4]) + " (expected " +
                std::to_string(kVersion) + ")";
        return false;
    }
    const std::uint8_t rawType = p[5];
    // The range test works because the type values run without gaps from Register (1) to Refused
    // (7). A new type outside that range would be rejected here.
    if (rawType < static_cast<std::uint8_t>(RelayMessageType::Register) ||
        rawType > static_cast<std::uint8_t>(RelayMessageType::Refused)) {
        error = "relay datagram of unknown type " + std::to_string(rawType);
        return false;
    }
    const auto type = static_cast<RelayMessageType>(rawType);
    // Longer datagrams are refused as well as shorter ones, so trailing bytes are never silently
    // ignored.
    if (bytes.size() != SizeOf(type)) {
        error = std::string("relay ") + TypeName(type) + " of " + std::to_string(bytes.size()) +
                " bytes (expected " + std::to_string(SizeOf(type)) + ")";
        return false;
    }
    // Clears what an earlier decode left in a reused `out`, such as a token this type doesn't
    // carry.
    out = RelayMessage{};
    out.type = type;
    out.matchId = GetU64(p + 6);
    switch (type) {
        case RelayMessageType::Register:
        case RelayMessageType::Join: std::memcpy(out.token.data(), p + 14, 16); break;
        case RelayMessageType::Registered:
        case RelayMessageType::Admitted: break;
        case RelayMessageType::ClientNotice:
            out.session = GetU32(p + 14);
            out.port = static_cast<std::uint16_t>(p[18] | (p[19] << 8));
            std::memcpy(out.token.data(), p + 20, 16);
            // The host addresses its Open to this port, and 0 is no port to send to. By now `out`
            // is already partly filled.
            if (out.port == 0) {
                error = "relay ClientNotice with port 0";
                return false;
            }
            break;
        case RelayMessageType::Open:
            out.session = GetU32(p + 14);
            std::memcpy(out.token.data(), p + 18, 16);
            break;
        case RelayMessageType::Refused:
            // Checked before the cast, so `refusal` always holds a named reason, 1 to 6.
            if (p[14] < static_cast<std::uint8_t>(RelayRefusal::BadToken) ||
                p[14] > static_cast<std::uint8_t>(RelayRefusal::HostUnreachable)) {
                error = "relay Refused with unknown reason " + std::to_string(p[14]);
                return false;
            }
            out.refusal = static_cast<RelayRefusal>(p[14]);
            break;
    }
    return true;
}

const char* RelayMessage::TypeName(RelayMessageType type) {
    switch (type) {
        case RelayMessageType::Register: return "Register";
        case RelayMessageType::Registered: return "Registered";
        case RelayMessageType::Join: return "Join";
        case RelayMessageType::Admitted: return "Admitted";
        case RelayMessageType::ClientNotice: return "ClientNotice";
        case RelayMessageType::Open: return "Open";
        case RelayMessageType::Refused: return "Refused";
    }
    return "?";
}

const char* RelayMessage::RefusalName(RelayRefusal refusal) {
    switch (refusal) {
        case RelayRefusal::BadToken: return "bad token";
        case RelayRefusal::UnknownMatch: return "unknown or ended match";
        case RelayRefusal::TokenExpired: return "token expired";
        case RelayRefusal::TokenUsed: return "token already used";
        case RelayRefusal::Full: return "no relay session left";
        case RelayRefusal::HostUnreachable: return "host unreachable";
    }
    return "?";
}

// Two digits per byte, high half first: 0xA7 becomes "a7". The digits are lower case.
std::string RelayMessage::FormatToken(const RelayToken& token) {
    std::string hex(32, '0');
    for (std::size_t i = 0; i < token.size(); ++i) {
        hex[2 * i] = kDigits[token[i] >> 4];
        hex[2 * i + 1] = kDigits[token[i] & 0xF];
    }
    return hex;
}

bool RelayMessage::ParseToken(std::string_view hex, RelayToken& out) {
    // The exact length keeps the index 2 * i + 1 within the text for all 16 bytes.
    if (hex.size() != 32) return false;
    // Parsed into a local first, so a bad digit halfway leaves `out` untouched.
    RelayToken token{};
    for (std::size_t i = 0; i < token.size(); ++i) {
        const int hi = HexValue(hex[2 * i]);
        const int lo = HexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        token[i] = static_cast<std::uint8_t>((hi << 4) | lo);
    }
    out = token;
    return true;
}

std::string RelayMessage::FormatMatchId(std::uint64_t id) {
    std::string hex(16, '0');
    // Fills from the last digit backwards, so leading zeros stay: 0x1F becomes "000000000000001f".
    for (int i = 15; i >= 0; --i, id >>= 4) hex[static_cast<std::size_t>(i)] = kDigits[id & 0xF];
    return hex;
}

bool RelayMessage::ParseMatchId(std::string_view hex, std::uint64_t& out) {
    // Sixteen digits are exactly 64 bits, so the shifts below lose nothing. As with tokens, `out`
    // changes only on success.
    if (hex.size() != 16) return false;
    std::uint64_t id = 0;
    for (char c : hex) {
        const int v = HexValue(c);
        if (v < 0) return false;
        id = (id << 4) | static_cast<std::uint64_t>(v);
    }
    out = id;
    return true;
}
