#pragma once

// The letter service's routes on an in-process HTTPS server at 127.0.0.1 on
// a free port, plus two routes for client tests: /echo answers with what it
// received, /slow holds its reply until the server is torn down.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "http_server.h"
#include "support/tls_fixture.h"

namespace letter_service {
class LetterServer;
}

namespace network_testing {

class LocalHttpsServer {
  public:
    LocalHttpsServer(const TlsFixture& tls, const std::string& attestationKey);
    ~LocalHttpsServer();
    LocalHttpsServer(const LocalHttpsServer&) = delete;
    LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return "https://" + host + ":" + std::to_string(port_) + path;
    }

  private:
    std::unique_ptr<letter_service::LetterServer> server_;
    int port_ = 0;
    std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<letter_service::Responder>> held_ =
        std::make_shared<std::vector<letter_service::Responder>>();
};

}  // namespace network_testing
