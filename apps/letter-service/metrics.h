#pragma once

// Counters of the letter service, read by GET /metrics in the Prometheus text
// format: requests by route and status, a latency histogram, letters in
// progress and waiting, relay errors, open and refused connections. Safe from
// any thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace letter_service {

class Metrics {
  public:
    // Upper bounds of the latency buckets, in seconds (plus +Inf).
    static constexpr std::array<double, 14> kLatencyBuckets = {
        0.001, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 10, 30, 120, 300};

    // A path as a route label: the service's own routes, else "other", so
    // that clients cannot grow the label set.
    static std::string_view routeOf(std::string_view path);

    void requestDone(std::string_view path, int status, double seconds);
    void connectionOpened() { ++openConnections_; }
    void connectionClosed() { --openConnections_; }
    void letterStarted() { ++lettersInProgress_; }
    void letterFinished() { --lettersInProgress_; }
    void relayError() { ++relayErrors_; }
    void connectionRefused() { ++refusedConnections_; }
    void letterQueued() { ++lettersWaiting_; }
    void letterDequeued() { --lettersWaiting_; }

    std::int64_t openConnections() const { return openConnections_; }
    std::int64_t lettersInProgress() const { return lettersInProgress_; }
    std::int64_t lettersWaiting() const { return lettersWaiting_; }

    std::string render() const;

  private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, std::uint64_t> requests_;
    std::array<std::uint64_t, kLatencyBuckets.size()> buckets_{};
    std::uint64_t latencyCount_ = 0;
    double latencySum_ = 0;
    std::atomic<std::int64_t> openConnections_{0};
    std::atomic<std::int64_t> lettersInProgress_{0};
    std::atomic<std::uint64_t> relayErrors_{0};
    std::atomic<std::uint64_t> refusedConnections_{0};
    std::atomic<std::int64_t> lettersWaiting_{0};
};

}  // namespace letter_service
