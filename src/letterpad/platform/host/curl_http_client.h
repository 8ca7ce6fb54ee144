#pragma once

// The host's HTTP client, on libcurl. Transfers run on a small pool of worker
// threads; replies reach the handlers on the main queue through
// DataRequest::finish.
//
// Supports: https only (no plain http, no redirects), TLS peer and host
// verification always on, an optional CA file that replaces the system store
// (for the development service), connect and total time-outs, reply bodies up
// to 16 MiB. Sends only the headers it is given: curl's automatic
// "Expect: 100-continue" and form Content-Type are suppressed. Never logs a
// body. Destroying the client aborts transfers in flight and fails queued
// ones, each with an error, and joins the workers.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <letterpad/platform/http.h>

namespace platform {

class CurlHttpClient final : public HttpClient {
  public:
    struct Options {
        // Empty: the system's trust store.
        std::filesystem::path caFile;
        std::chrono::milliseconds connectTimeout{10'000};
        // The app's one request is the letter: long enough for a model on a
        // CPU writing 750 tokens, and longer than the letter service waits
        // for its model (300 s by default, 330 s at most), so the service's
        // 504 with its reason arrives before the client gives up.
        std::chrono::milliseconds totalTimeout{360'000};
        int workers = 4;
    };

    // The error domain of transport failures; the code is curl's.
    static constexpr const char* kErrorDomain = "letterpad.http.transport";
    static constexpr std::size_t kMaximumReplyBytes = 16 * 1024 * 1024;

    CurlHttpClient();
    explicit CurlHttpClient(Options options);
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  protected:
    void perform(HttpWireRequest wire, std::shared_ptr<DataRequest> request) override;

  private:
    struct Job {
        HttpWireRequest wire;
        std::shared_ptr<DataRequest> request;
    };

    void work();
    HttpWireResponse transfer(const HttpWireRequest& wire);

    Options options_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> workers_;
};

}  // namespace platform
