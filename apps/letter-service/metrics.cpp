/*
 * Keeps the service's counters. requestDone records each answered request under the mutex,
 * counting it by route label and status and adding it to the latency histogram. The gauges and
 * simple counters are atomics and change without the lock. render writes everything in the
 * Prometheus text format, taking the mutex so the request counts and histogram form one consistent
 * snapshot.
 */
#include "metrics.h"

#include <fmt/format.h>

namespace letter_service {

// Only whole paths match, so "/metrics/" is counted as "other".
std::string_view Metrics::routeOf(std::string_view path) {
    for (std::string_view route : {"/letter_request.php", "/healthz", "/metrics"}) {
        if (path == route) {
            return route;
        }
    }
    return "other";
}

void Metrics::requestDone(std::string_view path, int status, double seconds) {
    std::lock_guard lock(mutex_);
    ++requests_[{std::string(routeOf(path)), status}];
    // Buckets are cumulative: a request taking 0.3 s increments every bucket from 0.5 up to 300. A
    // request above 300 s appears only in the +Inf line, which is latencyCount_.
    for (std::size_t i = 0; i < kLatencyBuckets.size(); ++i) {
        if (seconds <= kLatencyBuckets[i]) {
            ++buckets_[i];
        }
    }
    ++latencyCount_;
    latencySum_ += seconds;
}

std::string Metrics::render() const {
    std::string out;
    out += "# HELP letter_service_requests_total Requests answered, by route and status.\n";
    out += "# TYPE letter_service_requests_total counter\n";
    std::lock_guard lock(mutex_);
    // std::map orders the lines by route and then status, so the output keeps the same order
    // between scrapes.
    for (const auto& [key, count] : requests_) {
        out += fmt::format("letter_service_requests_total{{route=\"{}\",status=\"{}\"}} {}\n",
                           key.first, key.second, count);
    }
    out += "# HELP letter_service_request_duration_seconds Time from request head to reply.\n";
    out += "# TYPE letter_service_request_duration_seconds histogram\n";
    for (std::size_t i = 0; i < kLatencyBuckets.size(); ++i) {
        // fmt prints doubles in their shortest form, so the bounds read 0.001, 1 and 2.5.
        out += fmt::format("letter_service_request_duration_seconds_bucket{{le=\"{}\"}} {}\n",
                           kLatencyBuckets[i], buckets_[i]);
    }
    out += fmt::format("letter_service_request_duration_seconds_bucket{{le=\"+Inf\"}} {}\n",
                       latencyCount_);
    out += fmt::format("letter_service_request_duration_seconds_sum {}\n", latencySum_);
    out += fmt::format("letter_service_request_duration_seconds_count {}\n", latencyCount_);
    out += "# HELP letter_service_letters_in_progress Letters being written now.\n";
    out += "# TYPE letter_service_letters_in_progress gauge\n";
    // The atomics are read one at a time outside the histogram's snapshot, so the gauges may come
    // from slightly different instants.
    out += fmt::format("letter_service_letters_in_progress {}\n", lettersInProgress_.load());
    out += "# HELP letter_service_letters_waiting Letters waiting for a writer.\n";
    out += "# TYPE letter_service_letters_waiting gauge\n";
    out += fmt::format("letter_service_letters_waiting {}\n", lettersWaiting_.load());
    out += "# HELP letter_service_relay_errors_total Model calls that failed or timed out.\n";
    out += "# TYPE letter_service_relay_errors_total counter\n";
    out += fmt::format("letter_service_relay_errors_total {}\n", relayErrors_.load());
    out += "# HELP letter_service_open_connections Client connections open now.\n";
    out += "# TYPE letter_service_open_connections gauge\n";
    out += fmt::format("letter_service_open_connections {}\n", openConnections_.load());
    out +=
        "# HELP letter_service_connections_refused_total Connections closed at once at "
        "--max-connections.\n";
    out += "# TYPE letter_service_connections_refused_total counter\n";
    out += fmt::format("letter_service_connections_refused_total {}\n", refusedConnections_.load());
    return out;
}

}  // namespace letter_service
