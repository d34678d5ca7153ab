#pragma once
// The small value types of the session layer's transport: connection ids, channels,
// disconnect reasons and the events Poll() reports.

#include <cstdint>
#include <span>

// A connection as the transport names it. On a server the in-process connection of a host's
// own client is 0 and remote connections count up from 1 (never reused while the transport
// runs). On a client the one connection, to the server, is 0.
using ConnectionId = std::uint32_t;
inline constexpr ConnectionId kLocalConnectionId = 0;
inline constexpr ConnectionId kServerConnectionId = 0;

// An object reference on the wire (0 is never a live object).
using NetworkId = std::uint32_t;

enum class NetChannel : std::uint8_t {
    Reliable = 0,    // reliable and ordered
    Unreliable = 1,  // unreliable and sequenced: late datagrams are dropped, never reordered
};
inline constexpr int kNetChannelCount = 2;

enum class DisconnectReason : std::uint8_t {
    Normal,      // either side closed the connection on purpose
    Timeout,     // the other side went silent (or a connect attempt got no answer)
    Kicked,      // the server dropped this connection
    Error,       // malformed data, or a failure of the transport
    ServerFull,   // the server had no free connection slot
    AddressFull,  // the server had no slot left for this IP address (it is not full)
};

// "normal", "time-out", "kicked", "error", "server full" or "too many from this address".
const char* DisconnectReasonName(DisconnectReason reason);

enum class NetEventType : std::uint8_t { Connected, Disconnected, Data };

struct NetEvent {
    NetEventType type = NetEventType::Data;
    ConnectionId connection = 0;
    NetChannel channel = NetChannel::Reliable;           // Data only
    DisconnectReason reason = DisconnectReason::Normal;  // Disconnected only
    // Data only: one message exactly as it was passed to Send; valid until the next Poll().
    std::span<const std::uint8_t> data;
};
