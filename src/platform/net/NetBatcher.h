#pragma once
// Packs the messages queued for one connection and channel during a frame into as few
// datagram-sized batches as possible: each message framed as a varint length and its
// bytes, a batch at most `limit` bytes (a message too large for that travels alone).
// Buffers are kept across Clear(), so a warmed-up batcher does not allocate.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class NetBatcher {
public:
    explicit NetBatcher(std::size_t limit = 1372) : limit_(limit) {}

    void SetLimit(std::size_t limit) { limit_ = limit; }
    void Add(std::span<const std::uint8_t> message);
    bool Empty() const { return buffer_.empty(); }
    std::size_t BatchCount() const;
    std::span<const std::uint8_t> Batch(std::size_t index) const;
    void Clear();

    // Bytes Add() uses for a message of `size` bytes.
    static std::size_t FramedSize(std::size_t size);

    // Appends the messages of a received batch to `out`. On bad framing (a zero, overrunning
    // or not shortest-form length, an empty batch) appends nothing and sets `error`.
    static bool Split(std::span<const std::uint8_t> batch, std::vector<std::span<const std::uint8_t>>& out,
                      std::string& error);

private:
    std::size_t limit_;
    std::vector<std::uint8_t> buffer_;
    std::vector<std::size_t> ends_;  // end offsets of the closed batches
};
