#pragma once

// The routes of the reference letter service, installed on any cpp-httplib
// server (the binary uses an SSLServer; tests may too).
//
// POST /letter_request.php answers {"response": letter} or {"error": text};
// every reply is JSON, unknown paths and wrong methods included. Handlers
// never let an exception out, and the log line of a request never holds its
// body or token.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "chat_completions.h"

namespace httplib {
class Server;
}

namespace letter_service {

struct ServiceConfig {
    std::string attestationKey;
    // Absent: the built-in writer answers.
    std::optional<ChatServer> chat;
    // Wall clock for token checks; real time when empty.
    std::function<std::chrono::system_clock::time_point()> clock;
    // One line per request; nothing when empty.
    std::function<void(const std::string&)> log;
};

void installRoutes(httplib::Server& server, const std::shared_ptr<const ServiceConfig>& config);

}  // namespace letter_service
