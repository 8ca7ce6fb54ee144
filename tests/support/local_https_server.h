#pragma once

// The letter service's routes on an in-process HTTPS server at 127.0.0.1 on
// a free port, plus two routes for client tests: /echo answers with what it
// received, /slow holds its reply until the server is torn down.

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "support/tls_fixture.h"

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
    httplib::SSLServer server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool releasing_ = false;
};

}  // namespace network_testing
