#pragma once

// The letter service: its routes on the event-driven HTTP server.
//
//   POST /letter_request.php  {"response": letter} or {"error": text}
//   GET  /healthz             {"status":"ok"}, 503 {"status":"draining"} while draining
//   GET  /metrics             Prometheus text
//
// Every other reply is JSON too. A letter request passes, in this order, the
// per-client rate limit (429 + Retry-After), the request check (4xx), and the
// bound on letters in progress (503 + Retry-After); then the built-in writer
// (on its own threads) or the chat server (asynchronous) writes it. Relay
// failures answer 502 with the reason, a model past its time-out 504.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "chat_completions.h"
#include "http_server.h"
#include "metrics.h"

namespace letter_service {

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
