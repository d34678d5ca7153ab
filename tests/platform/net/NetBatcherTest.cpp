/*
 * Checks that NetBatcher packs messages into size-limited batches and that Split recovers them
 * unchanged and in order. The first test sends small messages, an oversized one and a last small
 * one through both directions. The second gives Split broken framing, which it must refuse as a
 * whole.
 */
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/net/NetBatcher.h"

TEST(NetBatcher, PacksSmallMessagesUpToTheLimitAndSplitsThemBack) {
    NetBatcher batcher(1372);
    std::vector<std::vector<std::uint8_t>> sent;
    // A one-byte length makes each message 11 bytes, so 124 of them (1364 bytes) fit under 1372
    // and the other 76 open a second batch.
    for (int i = 0; i < 200; ++i) {
        sent.push_back(std::vector<std::uint8_t>(10, static_cast<std::uint8_t>(i)));
        batcher.Add(sent.back());
    }
    sent.push_back(std::vector<std::uint8_t>(5000, 0xEE));  // larger than a batch: travels alone
    batcher.Add(sent.back());
    sent.push_back({1});
    batcher.Add(sent.back());

    // 200 framed messages of 11 bytes fill two batches; the large one and the last follow.
    ASSERT_EQ(batcher.BatchCount(), 4u);
    std::vector<std::span<const std::uint8_t>> received;
    std::string error;
    for (std::size_t i = 0; i < batcher.BatchCount(); ++i) {
        // Batch 2 holds the 5000-byte message and may exceed the limit.
        if (i != 2) {
            EXPECT_LE(batcher.Batch(i).size(), 1372u);
        }
        ASSERT_TRUE(NetBatcher::Split(batcher.Batch(i), received, error)) << error;
    }
    ASSERT_EQ(received.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_TRUE(std::equal(sent[i].begin(), sent[i].end(), received[i].begin(), received[i].end())) << i;

    batcher.Clear();
    EXPECT_TRUE(batcher.Empty());
    EXPECT_EQ(batcher.BatchCount(), 0u);
}

TEST(NetBatcher, RefusesBadFramingWithoutDeliveringAnyOfIt) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> batch;
    };
    // Some rows begin with a valid message, 1 then 'a', which must not be delivered either. 0x81
    // 0x00 spells length 1 in two bytes where one would do.
    const Case cases[] = {
        {"empty batch", {}},
        {"zero length", {1, 'a', 0}},
        {"length past the end", {1, 'a', 5, 'b'}},
        {"length cut short", {1, 'a', 0x80}},
        {"length too long", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {"length not in shortest form", {0x81, 0x00, 'a'}},
    };
    for (const Case& c : cases) {
        std::vector<std::span<const std::uint8_t>> out;
        std::string error;
        EXPECT_FALSE(NetBatcher::Split(c.batch, out, error)) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}
