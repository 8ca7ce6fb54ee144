#pragma once

// The letter service in-process over plain loopback HTTP, with its log lines
// collected, and letter request bodies with valid tokens.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <letterpad/platform/host/attestation_token.h>
#include "letter_service.h"

namespace service_testing {

inline const std::string kKey = "service-test-key-0123456789abcdef";

inline const std::string kPrompt =
    "CV: Ines Lobo\nPastry chef with eight years in busy bakeries; led a team of six.\n"
    "Job Description: Head Baker at Crumb & Co. You will run the early shift, plan the "
    "bread range and train two apprentices.\nComments: ";

inline std::string letterBody(const std::string& input = kPrompt, int maxTokens = 750) {
    auto token = platform::attestation::mint(kKey, std::chrono::system_clock::now()).value();
    return nlohmann::json{{"input", input}, {"max_tokens", maxTokens}, {"appCheckToken", token}}
        .dump();
}

class Service {
  public:
    explicit Service(letter_service::ServiceConfig config = {},
                     letter_service::ServerOptions options = {}) {
        if (config.attestationKey.empty()) {
            config.attestationKey = kKey;
        }
        options.threads = options.threads ? options.threads : 2;
        options.log = [lines = lines_, mutex = mutex_](const std::string& line) {
            std::lock_guard lock(*mutex);
            lines->push_back(line);
        };
        auto server = letter_service::LetterServer::create(
            std::make_shared<letter_service::ServiceConfig>(std::move(config)), options);
        if (server) {
            server_ = std::move(*server);
            server_->start();
        } else {
            error_ = server.error();
        }
    }

    bool ok() const { return server_ != nullptr; }
    const std::string& error() const { return error_; }
    int port() const { return server_->port(); }
    letter_service::LetterServer& server() { return *server_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port()); }
    std::vector<std::string> logLines() const {
        std::lock_guard lock(*mutex_);
        return *lines_;
    }

  private:
    std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::string>> lines_ = std::make_shared<std::vector<std::string>>();
    std::unique_ptr<letter_service::LetterServer> server_;
    std::string error_;
};

}  // namespace service_testing
