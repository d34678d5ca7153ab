/*
 * Limits attempts per address with token buckets that are brought up to date only when touched, so
 * no timer is needed. TryTake refills and charges a bucket, and GiveBack undoes one charge.
 */
#include "matchmaker/AttemptLimiter.h"

#include <algorithm>

AttemptLimiter::AttemptLimiter(int burst, std::chrono::milliseconds refill, std::size_t maxAddresses)
    : burst_(std::max(1, burst)), refill_(std::max(refill, std::chrono::milliseconds(1))),
      maxAddresses_(std::max<std::size_t>(1, maxAddresses)) {}

void AttemptLimiter::Refill(Bucket& bucket, TimePoint now) const {
    if (now <= bucket.updated) return;
    // Tokens are fractional: with a refill of 10 s, 5 s add 0.5, so frequent calls lose no
    // progress.
    const double gained = std::chrono::duration<double>(now - bucket.updated) / refill_;
    bucket.tokens = std::min(burst_, bucket.tokens + gained);
    bucket.updated = now;
}

void AttemptLimiter::MakeRoom(TimePoint now) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        Refill(it->second, now);
        // A full bucket behaves just like a new one, so forgetting it changes nothing for its
        // address.
        it = it->second.tokens >= burst_ ? buckets_.erase(it) : std::next(it);
    }
    if (buckets_.size() < maxAddresses_) return;
    auto fullest = std::max_element(buckets_.begin(), buckets_.end(), [](const auto& a, const auto& b) {
        return a.second.tokens < b.second.tokens;
    });
    // Evicting the fullest bucket forgets the fewest spent attempts. One exists, because
    // maxAddresses_ is at least 1.
    buckets_.erase(fullest);
}

bool AttemptLimiter::TryTake(const std::string& address, TimePoint now) {
    auto it = buckets_.find(address);
    if (it == buckets_.end()) {
        if (buckets_.size() >= maxAddresses_) MakeRoom(now);
        it = buckets_.emplace(address, Bucket{burst_, now}).first;
    }
    Refill(it->second, now);
    if (it->second.tokens < 1.0) return false;
    it->second.tokens -= 1.0;
    return true;
}

void AttemptLimiter::GiveBack(const std::string& address) {
    auto it = buckets_.find(address);
    // An address already forgotten is not added again.
    if (it != buckets_.end()) it->second.tokens = std::min(burst_, it->second.tokens + 1.0);
}
