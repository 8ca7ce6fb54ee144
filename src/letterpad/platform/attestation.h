#pragma once

// The backend platform's attestation client. A provider factory installed at
// scene connection hands the client a provider; token requests go through
// that provider and complete once, on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <letterpad/platform/error.h>
#include <letterpad/platform/runloop.h>

namespace platform {

struct AppCheckToken {
    std::string token;
    Clock::time_point expirationDate;
};

using AppCheckTokenCompletion =
    std::function<void(std::optional<AppCheckToken> token, std::optional<Error> error)>;

// The backend platform's app object, handed to provider factories.
struct BackendApp {
    std::string name = "__DEFAULT__";
};

class AppCheckProvider {
  public:
    virtual ~AppCheckProvider() = default;
    // May complete on any thread; the client moves the result to the main thread.
    virtual void getToken(AppCheckTokenCompletion completion) = 0;
};

class AppCheckProviderFactory {
  public:
    virtual ~AppCheckProviderFactory() = default;
    virtual std::shared_ptr<AppCheckProvider> createProvider(const BackendApp& app) = 0;
};

// The App Attest provider for an app object: a new one on every call, made
// by the maker the front end installs (nothing when none is installed).
using AppAttestProviderMaker = std::function<std::shared_ptr<AppCheckProvider>(const BackendApp&)>;
void setAppAttestProviderMaker(AppAttestProviderMaker maker);
std::shared_ptr<AppCheckProvider> makeAppAttestProvider(const BackendApp& app);

class AppCheck {
  public:
    static AppCheck& shared();
    static void setProviderFactory(std::shared_ptr<AppCheckProviderFactory> factory);

    // Completes once on the main thread. Without an installed factory (or
    // when the factory gives no provider) the completion gets an error.
    void tokenForcingRefresh(bool forcingRefresh, AppCheckTokenCompletion completion);

    // Forgets the factory and the provider (tests).
    void reset();

  private:
    std::shared_ptr<AppCheckProviderFactory> factory_;
    std::shared_ptr<AppCheckProvider> provider_;
};

}  // namespace platform
