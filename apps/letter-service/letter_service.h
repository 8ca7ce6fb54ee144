#pragma once

// The letter service: its routes on the event-driven HTTP server.
//
//   POST /letter_request.php  {"response": letter} or {"error": text}
//   GET  /healthz             {"status":"ok"}, 503 {"status":"draining"} while draining
//   GET  /metrics             Prometheus text
//
// Every other reply is JSON too. A letter request passes, in this order, the
// per-client rate limit (429 + Retry-After), the request check (4xx), and the
// bound on letters in progress: beyond it a letter waits in a short queue
// (first come, first served) and only when the queue is full or its wait is
// over is it refused (503 + Retry-After). Then the built-in writer (on its
// own threads) or the chat server (asynchronous) writes it. Relay failures
// answer 502 with the reason, a model past its time-out 504.
//
// A large prompt costs the built-in writer time and memory in proportion:
// at most half the writer threads take large prompts at once, so that the
// others keep writing ordinary letters (the HTTP server hands the memory of
// a burst of large requests back once the last is answered).

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "chat_completions.h"
#include "http_server.h"
#include "metrics.h"

namespace letter_service {

// 256 clients each waiting for a letter fit in the queue whatever the
// bound on letters in progress.
inline constexpr int kDefaultQueueLength = 256;
inline constexpr std::chrono::milliseconds kDefaultQueueWait{5'000};
// With a model a letter takes minutes: waiting half a minute for one to end
// is still better than an error the app would show.
inline constexpr std::chrono::milliseconds kDefaultModelQueueWait{30'000};
// A prompt above this size is large (an ordinary one is a few kilobytes).
inline constexpr std::size_t kLargePromptBytes = 64 * 1024;

struct ServiceConfig {
    std::string attestationKey;
    // Absent: the built-in writer answers.
    std::optional<ChatServer> chat;
    // Wall clock for token checks; real time when empty.
    std::function<std::chrono::system_clock::time_point()> clock;
    // Letters in progress at once; 0: 4 per core with the built-in writer,
    // 4 with a chat server.
    int maxLetters = 0;
    // Letters a minute per client address; 0: no limit.
    int rateLimit = 0;
    // Letters that may wait for a writer, and how long each may wait.
    int queueLength = kDefaultQueueLength;
    // Absent: kDefaultQueueWait, or with a chat server kDefaultModelQueueWait.
    std::optional<std::chrono::milliseconds> queueWait;
    // Routes answered before the service's own (tests add theirs): true when
    // the request was taken, and `respond` then belongs to the route.
    std::function<bool(const HttpRequest& request, Responder& respond)> extraRoutes;
};

class LetterServer {
  public:
    static std::expected<std::unique_ptr<LetterServer>, std::string> create(
        std::shared_ptr<const ServiceConfig> config, ServerOptions options);
    ~LetterServer();
    LetterServer(const LetterServer&) = delete;
    LetterServer& operator=(const LetterServer&) = delete;

    int port() const;
    int maxLetters() const;
    void start();
    // Graceful stop: see HttpServer::drainAndStop.
    void drainAndStop();
    const Metrics& metrics() const;

    struct State;

  private:
    LetterServer() = default;
    std::shared_ptr<State> state_;
    std::unique_ptr<HttpServer> http_;
};

}  // namespace letter_service
