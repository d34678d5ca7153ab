/*
 * Builds and checks the fixed-size handshake datagrams and derives the cookie they carry. Hello
 * and reply share one layout, tag at 0, nonce at 4 and, in the reply, cookie at 12, so makers and
 * parsers must keep the same offsets. Cookie and Verify both go through CookieForBucket, whose
 * result depends only on the secret, the address and the bucket number.
 */
#include "platform/net/NetChallenge.h"

#include <cstring>
#include <random>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace {

constexpr std::uint8_t kHelloTag[4] = {'K', 'H', 'L', 'O'};
constexpr std::uint8_t kReplyTag[4] = {'K', 'C', 'H', 'L'};

// Writes the low byte first whatever the host's byte order: 0x0102 in two bytes becomes 02 01.
void PutLE(std::uint8_t* out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t GetLE(const std::uint8_t* in, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

}  // namespace

NetChallenge::NetChallenge() {
    if (RAND_bytes(secret_.data(), static_cast<int>(secret_.size())) != 1) {
        // The system generator is the fallback; the secret only has to be unguessable
        // from outside for the life of the server.
        std::random_device device;
        for (auto& byte : secret_) byte = static_cast<std::uint8_t>(device());
    }
}

std::uint32_t NetChallenge::CookieForBucket(const NetAddress& from, std::uint64_t bucket) const {
    // 4 address, 2 port and 8 bucket bytes. Packing them by hand keeps struct padding out of the
    // hash.
    std::uint8_t message[14];
    PutLE(message, from.ipv4, 4);
    PutLE(message + 4, from.port, 2);
    PutLE(message + 6, bucket, 8);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()), message, sizeof message, digest,
         &digestLength);
    return static_cast<std::uint32_t>(GetLE(digest, 4));
}

std::uint32_t NetChallenge::Cookie(const NetAddress& from, std::uint64_t nowMs) const {
    return CookieForBucket(from, nowMs / kBucketMs);
}

bool NetChallenge::Verify(const NetAddress& from, std::uint32_t cookie, std::uint64_t nowMs) const {
    const std::uint64_t bucket = nowMs / kBucketMs;
    if (CookieForBucket(from, bucket) == cookie) return true;
    // The bucket is unsigned, so the guard stops 0 - 1 from wrapping. A cookie made at 4999 ms
    // (bucket 0) still passes at 9999 (bucket 1) and fails at 10000.
    return bucket > 0 && CookieForBucket(from, bucket - 1) == cookie;
}

NetChallenge::Datagram NetChallenge::MakeHello(std::uint64_t nonce) {
    Datagram d{};
    std::memcpy(d.data(), kHelloTag, 4);
    PutLE(d.data() + 4, nonce, 8);
    return d;
}

std::optional<std::uint64_t> NetChallenge::ParseHello(std::span<const std::uint8_t> datagram) {
    // The size test comes first, so memcmp and the fixed offsets below stay inside the datagram.
    if (datagram.size() != kDatagramSize || std::memcmp(datagram.data(), kHelloTag, 4) != 0) return std::nullopt;
    return GetLE(datagram.data() + 4, 8);
}

NetChallenge::Datagram NetChallenge::MakeReply(std::uint64_t nonce, std::uint32_t cookie) {
    Datagram d{};
    std::memcpy(d.data(), kReplyTag, 4);
    PutLE(d.data() + 4, nonce, 8);
    PutLE(d.data() + 12, cookie, 4);
    return d;
}

std::optional<NetChallenge::Reply> NetChallenge::ParseReply(std::span<const std::uint8_t> datagram) {
    if (datagram.size() != kDatagramSize || std::memcmp(datagram.data(), kReplyTag, 4) != 0) return std::nullopt;
    return Reply{GetLE(datagram.data() + 4, 8), static_cast<std::uint32_t>(GetLE(datagram.data() + 12, 4))};
}
