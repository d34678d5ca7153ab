#pragma once
// The relay's control datagrams. They travel on the same UDP sockets as ENet's traffic and
// begin with the four bytes "KRLY", which no ENet datagram can begin with, so a transport
// tells them apart without parsing ENet's protocol.
//
// Layout (little-endian): "KRLY", version (1), type, then by type:
//   Register     host -> relay port      match id u64, host token [16]
//   Registered   relay -> host           match id
//   Join         client -> relay port    match id, join token [16]
//   Admitted     relay -> client         match id
//   ClientNotice relay -> host           match id, session u32, relay-side port u16, secret [16]
//   Open         host -> relay-side port match id, session, secret
//   Refused      relay -> sender         match id, refusal u8
// Every type has one exact length; anything else is refused by Decode.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A 128-bit secret: a host token, a join token or a session secret.
using RelayToken = std::array<std::uint8_t, 16>;

enum class RelayMessageType : std::uint8_t {
    Register = 1,
    Registered = 2,
    Join = 3,
    Admitted = 4,
    ClientNotice = 5,
    Open = 6,
    Refused = 7,
};

enum class RelayRefusal : std::uint8_t {
    BadToken = 1,         // no such host token or join token for the match
    UnknownMatch = 2,     // the match never existed or has ended
    TokenExpired = 3,     // the join token was not used in time
    TokenUsed = 4,        // the join token already admitted another endpoint
    Full = 5,             // the relay, the match or the sender's address has no session left
    HostUnreachable = 6,  // the host never opened the way to this client
};

struct RelayMessage {
    static constexpr std::size_t kMaxSize = 36;
    static constexpr std::uint8_t kVersion = 1;

    RelayMessageType type = RelayMessageType::Register;
    std::uint64_t matchId = 0;
    RelayToken token{};  // host token (Register), join token (Join), secret (ClientNotice, Open)
    std::uint32_t session = 0;
    std::uint16_t port = 0;
    RelayRefusal refusal = RelayRefusal::BadToken;

    struct Bytes {
        std::array<std::uint8_t, kMaxSize> data{};
        std::size_t size = 0;
        std::span<const std::uint8_t> View() const { return {data.data(), size}; }
    };
    Bytes Encode() const;

    // True when `bytes` begins with "KRLY" (the transport's test for handing a datagram over).
    static bool IsRelayDatagram(std::span<const std::uint8_t> bytes);
    // Fills `out` from one datagram; on failure says why in `error` and leaves `out` unspecified.
    static bool Decode(std::span<const std::uint8_t> bytes, RelayMessage& out, std::string& error);

    static const char* TypeName(RelayMessageType type);
    static const char* RefusalName(RelayRefusal refusal);

    // Hex forms used by the HTTP interface: 32 hex digits per token, 16 per match id.
    static std::string FormatToken(const RelayToken& token);
    static bool ParseToken(std::string_view hex, RelayToken& out);
    static std::string FormatMatchId(std::uint64_t id);
    static bool ParseMatchId(std::string_view hex, std::uint64_t& out);
};
