/*
 * Builds the TLS fixture, writes the attestation key into its directory and starts the HTTPS
 * server; stops early if TLS setup failed.
 */
#include "support/reference_service.h"

namespace desktop_testing {
namespace {
const std::string kKey = "desktop-test-attestation-key-0123456789";
}

ReferenceService::ReferenceService() {
    if (!tls_.ok()) {
        return;
    }
    keyFile_ = tls_.writeFile("attestation.key", kKey);
    server_ = std::make_unique<network_testing::LocalHttpsServer>(tls_, kKey);
}

}  // namespace desktop_testing
