#pragma once
// Wrong-password attempts per client address: a bucket of `burst` attempts per address that
// refills by one every `refill`. Not thread-safe: its owner's lock guards it. Memory stays
// bounded: at `maxAddresses` the buckets that have refilled are forgotten, then the fullest.

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>

class AttemptLimiter {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    AttemptLimiter(int burst, std::chrono::milliseconds refill, std::size_t maxAddresses);

    // Takes one attempt for `address`; false (and nothing taken) when none is left.
    bool TryTake(const std::string& address, TimePoint now);
    // Gives back an attempt that turned out right, so only wrong passwords count.
    void GiveBack(const std::string& address);
    std::size_t Tracked() const { return buckets_.size(); }

private:
    struct Bucket {
        double tokens;
        TimePoint updated;
    };
    void Refill(Bucket& bucket, TimePoint now) const;
    void MakeRoom(TimePoint now);

    double burst_;
    std::chrono::milliseconds refill_;
    std::size_t maxAddresses_;
    std::unordered_map<std::string, Bucket> buckets_;
};
