#pragma once

#include <memory>

#include <letterpad/platform/attestation.h>

namespace shell {

// Hands the attestation client a new App Attest provider on every call.
class MyAppCheckProviderFactory : public platform::AppCheckProviderFactory {
  public:
    MyAppCheckProviderFactory() = default;
    std::shared_ptr<platform::AppCheckProvider> createProvider(
        const platform::BackendApp& app) override {
        return platform::makeAppAttestProvider(app);
    }
};

}  // namespace shell
