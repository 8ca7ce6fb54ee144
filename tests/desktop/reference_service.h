#pragma once

// The reference letter service, run in this process over HTTPS on a free
// loopback port, with a throw-away CA, a server certificate for 127.0.0.1
// and an attestation key, all in a temporary directory removed with it.

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class SSLServer;
}

namespace desktop_testing {

class ReferenceService {
  public:
    ReferenceService();
    ~ReferenceService();
    ReferenceService(const ReferenceService&) = delete;
    ReferenceService& operator=(const ReferenceService&) = delete;

    bool ok() const { return port_ > 0; }
    std::string endpoint() const { return "127.0.0.1:" + std::to_string(port_); }
    std::filesystem::path caFile() const { return directory_ / "ca.pem"; }
    std::filesystem::path keyFile() const { return directory_ / "attestation.key"; }
    const std::filesystem::path& directory() const { return directory_; }

  private:
    std::filesystem::path directory_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace desktop_testing
