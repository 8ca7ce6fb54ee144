/*
 * Implements a per-client token bucket that refills continuously at perMinute/60 tokens a second.
 * At most once a minute, a sweep drops the buckets that have gone untouched for a minute.
 */
#include "rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace letter_service {

std::optional<int> RateLimiter::take(const std::string& client, Clock::time_point now) {
    const double capacity = perMinute_;
    const double perSecond = capacity / 60.0;
    std::lock_guard lock(mutex_);
    if (now - lastSweep_ >= std::chrono::minutes(1)) {
        std::erase_if(buckets_, [&](const auto& entry) {
            return now - entry.second.updated >= std::chrono::minutes(1);
        });
        lastSweep_ = now;
    }
    auto [it, added] = buckets_.try_emplace(client, Bucket{capacity, now});
    auto& bucket = it->second;
    if (!added) {
        double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
        bucket.tokens = std::min(capacity, bucket.tokens + std::max(0.0, elapsed) * perSecond);
        bucket.updated = now;
    }
    // The epsilon absorbs rounding in the refill, so a bucket at 0.9999999999 tokens still pays
    // for a letter.
    if (bucket.tokens >= 1.0 - 1e-9) {
        bucket.tokens = std::max(0.0, bucket.tokens - 1.0);
        return std::nullopt;
    }
    // Example: with perMinute 10 and 0.4 tokens left, (1 - 0.4) / (10/60) = 3.6, so Retry-After is
    // 4.
    return std::max(1, static_cast<int>(std::ceil((1.0 - bucket.tokens) / perSecond - 1e-9)));
}

std::size_t RateLimiter::trackedClients() const {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

}  // namespace letter_service
