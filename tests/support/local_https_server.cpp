/*
 * Starts the letter service over HTTPS with the fixture's certificate and key, adding client-test
 * routes through extraRoutes. Replies to /slow are parked in a vector shared with the handler
 * under a mutex. The destructor answers every parked reply before destroying the server. If the
 * server cannot be created, port stays 0.
 */
#include "support/local_https_server.h"

#include <nlohmann/json.hpp>

#include "letter_service.h"

namespace network_testing {

LocalHttpsServer::LocalHttpsServer(const TlsFixture& tls, const std::string& attestationKey) {
    auto config = std::make_shared<letter_service::ServiceConfig>();
    config->attestationKey = attestationKey;
    // The handler captures the shared pointers by copy, so the mutex and the held list live as
    // long as the handler. Only POST requests to /echo or /slow return true; everything else
    // returns false.
    config->extraRoutes = [mutex = mutex_, held = held_](const letter_service::HttpRequest& req,
                                                         letter_service::Responder& respond) {
        if (req.method != "POST") {
            return false;
        }
        if (req.path == "/echo") {
            // Headers go into a JSON object, so a name seen twice keeps the last value assigned.
            nlohmann::json headers = nlohmann::json::object();
            for (const auto& [name, value] : req.headers) {
                headers[name] = value;
            }
            nlohmann::json echo = {
                {"method", req.method}, {"body", req.body}, {"headers", headers}};
            respond({200, "application/json", {}, echo.dump()});
            return true;
        }
        if (req.path == "/slow") {
            std::lock_guard lock(*mutex);
            held->push_back(std::move(respond));
            return true;
        }
        return false;
    };
    letter_service::ServerOptions options;
    options.certFile = tls.certFile();
    options.keyFile = tls.keyFile();
    options.threads = 2;
    auto server = letter_service::LetterServer::create(config, options);
    if (!server) {
        return;
    }
    server_ = std::move(*server);
    port_ = server_->port();
    server_->start();
}

LocalHttpsServer::~LocalHttpsServer() {
    {
        std::lock_guard lock(*mutex_);
        for (auto& respond : *held_) {
            respond({200, "application/json", {}, "{}"});
        }
        held_->clear();
    }
    server_.reset();
}

}  // namespace network_testing
