#pragma once
// Bit-level packing for the movement snapshots, where most values need a few bits: fixed
// widths, and Exp-Golomb codes of order k for small unsigned numbers (k low bits, then the
// rest as a unary-prefixed binary number). Bits fill each byte from its lowest bit. The
// reader is bounds-checked and, like NetReader, fails once with a reason and then returns
// zeros; codes longer than 32 bits are refused.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class NetBitWriter {
public:
    void Clear() {
        bytes_.clear();
        bit_ = 0;
    }
    void Put(std::uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) {
            if (bit_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1u) bytes_.back() |= static_cast<std::uint8_t>(1u << (bit_ % 8));
            ++bit_;
        }
    }
    void PutBool(bool v) { Put(v ? 1u : 0u, 1); }
    void PutExpGolomb(std::uint32_t value, int k) {
        Put(value & ((1u << k) - 1u), k);
        const std::uint64_t rest = (static_cast<std::uint64_t>(value) >> k) + 1;  // >= 1
        int width = 0;
        while ((rest >> width) > 1) ++width;
        Put(0, width);  // unary length prefix
        for (int i = width; i >= 0; --i) Put(static_cast<std::uint32_t>((rest >> i) & 1u), 1);
    }
    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    std::size_t BitCount() const { return bit_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t bit_ = 0;
};

class NetBitReader {
public:
    explicit NetBitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    std::size_t Position() const { return bit_; }  // bits read so far
    void Fail(std::string reason) {
        if (error_.empty()) error_ = std::move(reason);
    }
    std::uint32_t Get(int bits, const char* field) {
        std::uint32_t v = 0;
        for (int i = 0; i < bits && !Failed(); ++i) {
            if (bit_ >= bytes_.size() * 8) {
                Fail(std::string("truncated bits (") + field + ")");
                return 0;
            }
            if ((bytes_[bit_ / 8] >> (bit_ % 8)) & 1u) v |= 1u << i;
            ++bit_;
        }
        return Failed() ? 0 : v;
    }
    bool GetBool(const char* field) { return Get(1, field) != 0; }
    std::uint32_t GetExpGolomb(int k, const char* field) {
        const std::uint32_t low = Get(k, field);
        int width = 0;
        while (!Failed() && Get(1, field) == 0) {
            if (++width > 32 - k) {
                Fail(std::string("code too long (") + field + ")");
                return 0;
            }
        }
        std::uint64_t rest = 1;
        for (int i = 0; i < width && !Failed(); ++i) rest = (rest << 1) | Get(1, field);
        const std::uint64_t value = ((rest - 1) << k) | low;
        if (Failed() || value > 0xffffffffu) {
            Fail(std::string("code too long (") + field + ")");
            return 0;
        }
        return static_cast<std::uint32_t>(value);
    }
    // Fails unless only the zero padding of the last byte is left.
    void ExpectEnd(const char* field) {
        if (Failed()) return;
        if (bytes_.size() * 8 - bit_ >= 8) Fail(std::string("trailing bytes (") + field + ")");
        for (std::size_t b = bit_; b < bytes_.size() * 8 && !Failed(); ++b)
            if ((bytes_[b / 8] >> (b % 8)) & 1u) Fail(std::string("non-zero padding (") + field + ")");
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t bit_ = 0;
    std::string error_;
};
