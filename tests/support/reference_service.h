#pragma once

// The reference letter service, run in this process over HTTPS on a free
// loopback port, with a throw-away CA, a server certificate for 127.0.0.1
// and an attestation key, all in a temporary directory removed with it.

#include <filesystem>
#include <memory>
#include <string>

#include "support/local_https_server.h"
#include "support/tls_fixture.h"

namespace desktop_testing {

class ReferenceService {
  public:
    ReferenceService();
    ReferenceService(const ReferenceService&) = delete;
    ReferenceService& operator=(const ReferenceService&) = delete;

    bool ok() const { return tls_.ok() && server_ && server_->port() > 0; }
    std::string endpoint() const { return "127.0.0.1:" + std::to_string(server_->port()); }
    std::filesystem::path caFile() const { return tls_.caFile(); }
    std::filesystem::path keyFile() const { return keyFile_; }
    const std::filesystem::path& directory() const { return tls_.directory(); }

  private:
    network_testing::TlsFixture tls_;
    std::filesystem::path keyFile_;
    std::unique_ptr<network_testing::LocalHttpsServer> server_;
};

}  // namespace desktop_testing
