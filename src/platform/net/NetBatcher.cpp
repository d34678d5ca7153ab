/*
 * Joins messages into length-prefixed batches and takes such batches apart again. Add() appends to
 * one shared buffer_, and ends_ records where each closed batch stops; what follows the last end
 * is the open batch, which Batch() and BatchCount() treat like the others.
 */
#include "platform/net/NetBatcher.h"

// Each prefix byte carries 7 bits of the length, so 127 needs one and 128 two: a message of 200
// bytes takes 202.
std::size_t NetBatcher::FramedSize(std::size_t size) {
    std::size_t prefix = 1;
    for (std::size_t v = size; v >= 0x80; v >>= 7) ++prefix;
    return prefix + size;
}

void NetBatcher::Add(std::span<const std::uint8_t> message) {
    const std::size_t open = ends_.empty() ? 0 : ends_.back();
    const std::size_t openSize = buffer_.size() - open;
    // An empty open batch takes a message of any size, which lets an oversized one through. With a
    // limit of 100 and 60 bytes open, a 50-byte message needs 51 and so starts a new batch.
    if (openSize > 0 && openSize + FramedSize(message.size()) > limit_) ends_.push_back(buffer_.size());
    std::size_t v = message.size();
    while (v >= 0x80) {
        // Low bits go first, with the top bit meaning more follow: 300 becomes 0xAC 0x02.
        buffer_.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    buffer_.push_back(static_cast<std::uint8_t>(v));
    buffer_.insert(buffer_.end(), message.begin(), message.end());
}

std::size_t NetBatcher::BatchCount() const {
    const std::size_t closed = ends_.size();
    const bool openBatch = buffer_.size() > (ends_.empty() ? 0 : ends_.back());
    return closed + (openBatch ? 1 : 0);
}

// index must be below BatchCount(). The span points into buffer_, so use it before the next Add()
// or Clear().
std::span<const std::uint8_t> NetBatcher::Batch(std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    const std::size_t end = index < ends_.size() ? ends_[index] : buffer_.size();
    return std::span<const std::uint8_t>(buffer_).subspan(begin, end - begin);
}

void NetBatcher::Clear() {
    buffer_.clear();
    ends_.clear();
}

bool NetBatcher::Split(std::span<const std::uint8_t> batch, std::vector<std::span<const std::uint8_t>>& out,
                       std::string& error) {
    // Remembered so that an error can drop just the messages this call added. Those are views into
    // batch, whose bytes must outlive them.
    const std::size_t first = out.size();
    if (batch.empty()) {
        error = "empty batch";
        return false;
    }
    std::size_t at = 0;
    while (at < batch.size()) {
        std::uint64_t length = 0;
        int shift = 0;
        while (true) {
            // Stops a length after five bytes.
            if (at >= batch.size() || shift > 28) {
                error = "bad message length at byte " + std::to_string(at);
                out.resize(first);
                return false;
            }
            const std::uint8_t byte = batch[at++];
            // A final zero byte adds nothing: 0x81 0x00 would be a longer way to write 1.
            if (byte == 0 && shift > 0) {  // only the shortest encoding is produced, or accepted
                error = "bad message length at byte " + std::to_string(at - 1);
                out.resize(first);
                return false;
            }
            length |= std::uint64_t(byte & 0x7Fu) << shift;
            shift += 7;
            if ((byte & 0x80u) == 0) break;
        }
        if (length == 0 || length > batch.size() - at) {
            error = "message length " + std::to_string(length) + " with " + std::to_string(batch.size() - at) +
                    " bytes left";
            out.resize(first);
            return false;
        }
        out.push_back(batch.subspan(at, static_cast<std::size_t>(length)));
        at += static_cast<std::size_t>(length);
    }
    return true;
}
