#pragma once
// The stateless connect challenge. Before its ENet connect, a client sends a hello datagram
// from its socket; the server answers with a cookie: a keyed hash of a secret, the source
// address and the current time bucket. The client passes the cookie as the connect's user
// data and the server lets a connect through to ENet only when the cookie matches the
// address it came from. A spoofed source never sees its cookie, so it can never occupy a
// connection slot, and the server keeps no state per hello. A cookie is valid for the
// bucket it was made in and the next one (5 to 10 seconds). The reply is no larger than the
// hello, so the exchange cannot amplify traffic towards a spoofed address.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/net/NetAddress.h"

class NetChallenge {
public:
    static constexpr std::uint64_t kBucketMs = 5000;
    static constexpr std::size_t kDatagramSize = 16;  // both the hello and the reply
    using Datagram = std::array<std::uint8_t, kDatagramSize>;
    using Secret = std::array<std::uint8_t, 32>;

    NetChallenge();  // a random secret
    explicit NetChallenge(const Secret& secret) : secret_(secret) {}

    std::uint32_t Cookie(const NetAddress& from, std::uint64_t nowMs) const;
    bool Verify(const NetAddress& from, std::uint32_t cookie, std::uint64_t nowMs) const;

    // "KHLO", the client's 8-byte nonce, 4 zero bytes.
    static Datagram MakeHello(std::uint64_t nonce);
    static std::optional<std::uint64_t> ParseHello(std::span<const std::uint8_t> datagram);
    // "KCHL", the nonce echoed, the cookie (little-endian).
    static Datagram MakeReply(std::uint64_t nonce, std::uint32_t cookie);
    struct Reply {
        std::uint64_t nonce;
        std::uint32_t cookie;
    };
    static std::optional<Reply> ParseReply(std::span<const std::uint8_t> datagram);

private:
    std::uint32_t CookieForBucket(const NetAddress& from, std::uint64_t bucket) const;

    Secret secret_{};
};
