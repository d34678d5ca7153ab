#pragma once
// An IPv4 address and UDP port, as the transport and the relay hooks name peers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct NetAddress {
    std::uint32_t ipv4 = 0;  // host byte order: 127.0.0.1 is 0x7F000001
    std::uint16_t port = 0;

    // "127.0.0.1:50000".
    std::string ToString() const;

    // "HOST" or "HOST:PORT" (defaultPort when no port is given). HOST is a dotted quad or a
    // name, which is looked up (blocking: call it before a session, not every frame).
    // Nothing on a malformed text, a bad port or a name that does not resolve.
    static std::optional<NetAddress> Resolve(std::string_view hostAndPort, std::uint16_t defaultPort);

    friend bool operator==(const NetAddress&, const NetAddress&) = default;
};
