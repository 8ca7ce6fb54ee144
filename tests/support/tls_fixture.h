#pragma once

// A throw-away certificate authority and a server certificate for 127.0.0.1
// (IP subject alternative name only), written as PEM files into a fresh
// temporary directory that is removed again with the object.

#include <filesystem>
#include <string>

namespace network_testing {

class TlsFixture {
  public:
    TlsFixture();
    ~TlsFixture();
    TlsFixture(const TlsFixture&) = delete;
    TlsFixture& operator=(const TlsFixture&) = delete;

    bool ok() const { return ok_; }
    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path caFile() const { return directory_ / "ca.pem"; }
    // A second CA that signed nothing the server presents.
    std::filesystem::path otherCaFile() const { return directory_ / "other-ca.pem"; }
    std::filesystem::path certFile() const { return directory_ / "server.pem"; }
    std::filesystem::path keyFile() const { return directory_ / "server.key"; }
    // Writes `contents` to a file in the directory and returns its path.
    std::filesystem::path writeFile(const std::string& name, const std::string& contents) const;

  private:
    std::filesystem::path directory_;
    bool ok_ = false;
};

// A loopback port that nothing listens on (bound once, then released).
int unusedLoopbackPort();

}  // namespace network_testing
