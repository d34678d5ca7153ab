/*
 * Checks a stateless cookie and the two messages that carry it. A cookie is accepted in the time
 * bucket it was made in and the next one, for one address and one secret. The hello and the reply
 * have equal size, and each parser refuses the other's message.
 */
#include <gtest/gtest.h>

#include "platform/net/NetChallenge.h"

namespace {
NetChallenge::Secret SecretOf(std::uint8_t seed) {
    NetChallenge::Secret s{};
    // The cast wraps modulo 256. Seeds 1 and 2 give secrets that differ in every byte.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(seed + i);
    return s;
}
}  // namespace

TEST(NetChallenge, CookieHoldsForItsBucketAndTheNextOnlyAndOnlyForItsAddress) {
    const NetChallenge challenge(SecretOf(1));
    const NetAddress client{0x7F000001, 50000};
    const std::uint64_t issued = 100 * NetChallenge::kBucketMs + 1234;  // a manual clock, in ms
    const std::uint32_t cookie = challenge.Cookie(client, issued);

    EXPECT_TRUE(challenge.Verify(client, cookie, issued));
    // This is still bucket 101 as long as kBucketMs is above 4999; the next check is the first
    // millisecond of bucket 102.
    EXPECT_TRUE(challenge.Verify(client, cookie, 101 * NetChallenge::kBucketMs + 4999));
    EXPECT_FALSE(challenge.Verify(client, cookie, 102 * NetChallenge::kBucketMs));
    EXPECT_FALSE(challenge.Verify(client, cookie, 99 * NetChallenge::kBucketMs));  // not from the future

    EXPECT_FALSE(challenge.Verify({0x7F000001, 50001}, cookie, issued));
    EXPECT_FALSE(challenge.Verify({0x7F000002, 50000}, cookie, issued));
    EXPECT_FALSE(NetChallenge(SecretOf(2)).Verify(client, cookie, issued));
    EXPECT_NE(NetChallenge().Cookie(client, issued), NetChallenge().Cookie(client, issued));  // random secrets
}

TEST(NetChallenge, HelloAndReplyParseOnlyInTheirExactForm) {
    const auto hello = NetChallenge::MakeHello(0x1122334455667788ull);
    const auto reply = NetChallenge::MakeReply(0x1122334455667788ull, 0xCAFEF00Du);
    EXPECT_EQ(hello.size(), reply.size());  // no amplification
    EXPECT_EQ(NetChallenge::ParseHello(hello), 0x1122334455667788ull);
    ASSERT_TRUE(NetChallenge::ParseReply(reply));
    EXPECT_EQ(NetChallenge::ParseReply(reply)->cookie, 0xCAFEF00Du);
    EXPECT_EQ(NetChallenge::ParseReply(reply)->nonce, 0x1122334455667788ull);

    // Both messages are equally long, so the parsers must tell them apart by content.
    EXPECT_FALSE(NetChallenge::ParseHello(reply));
    EXPECT_FALSE(NetChallenge::ParseReply(hello));
    EXPECT_FALSE(NetChallenge::ParseHello(std::span(hello).first(15)));
    std::vector<std::uint8_t> longer(hello.begin(), hello.end());
    longer.push_back(0);
    EXPECT_FALSE(NetChallenge::ParseHello(longer));
}
