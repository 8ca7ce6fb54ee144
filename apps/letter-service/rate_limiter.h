#pragma once

// Letters a minute per client address, as a token bucket: a client may send
// `perMinute` at once, then one every 60 / perMinute seconds. Buckets of
// clients quiet for a minute are dropped, so memory follows the active
// clients only. Safe from any thread.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace letter_service {

class RateLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    explicit RateLimiter(int perMinute) : perMinute_(perMinute) {}

    // Takes one letter for `client`. When none is left: the whole seconds
    // until the next one (at least 1), for Retry-After.
    std::optional<int> take(const std::string& client, Clock::time_point now);

    std::size_t trackedClients() const;

  private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point updated;
    };

    int perMinute_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    Clock::time_point lastSweep_{};
};

}  // namespace letter_service
