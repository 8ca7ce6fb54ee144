#include "support/local_https_server.h"

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "letter_service.h"

namespace network_testing {

LocalHttpsServer::LocalHttpsServer(const TlsFixture& tls, const std::string& attestationKey)
    : server_(tls.certFile().c_str(), tls.keyFile().c_str()) {
    auto config = std::make_shared<letter_service::ServiceConfig>();
    config->attestationKey = attestationKey;
    letter_service::installRoutes(server_, config);

    server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        nlohmann::json headers = nlohmann::json::object();
        for (const auto& [name, value] : req.headers) {
            // The library's own notes about the peer are not headers on the wire.
            if (name.starts_with("REMOTE_") || name.starts_with("LOCAL_")) {
                continue;
            }
            headers[name] = value;
        }
        nlohmann::json echo = {{"method", req.method}, {"body", req.body}, {"headers", headers}};
        res.set_content(echo.dump(), "application/json");
    });
    server_.Post("/slow", [this](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(mutex_);
        released_.wait_for(lock, std::chrono::seconds(30), [this] { return releasing_; });
        res.set_content("{}", "application/json");
    });

    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (port_ > 0 && !server_.is_running()) {
        std::this_thread::yield();
    }
}

LocalHttpsServer::~LocalHttpsServer() {
    {
        std::lock_guard lock(mutex_);
        releasing_ = true;
    }
    released_.notify_all();
    server_.stop();
    thread_.join();
}

}  // namespace network_testing
