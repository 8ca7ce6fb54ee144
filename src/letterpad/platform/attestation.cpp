/*
 * Holds the attestation client's process-wide state: a replaceable maker for App Attest providers,
 * and a shared AppCheck whose provider is created lazily from the installed factory on the first
 * token request. Installing a factory drops any cached provider, so the next request builds a new
 * one from it.
 */
#include <letterpad/platform/attestation.h>

#include <utility>

namespace platform {

namespace {
AppAttestProviderMaker& appAttestProviderMaker() {
    static AppAttestProviderMaker maker;
    return maker;
}
}  // namespace

void setAppAttestProviderMaker(AppAttestProviderMaker maker) {
    appAttestProviderMaker() = std::move(maker);
}

std::shared_ptr<AppCheckProvider> makeAppAttestProvider(const BackendApp& app) {
    const auto& maker = appAttestProviderMaker();
    // With no maker installed, the result is null.
    return maker ? maker(app) : nullptr;
}

AppCheck& AppCheck::shared() {
    static AppCheck instance;
    return instance;
}

// Acts on the shared instance, so it can be called before anything else has referred to it.
void AppCheck::setProviderFactory(std::shared_ptr<AppCheckProviderFactory> factory) {
    auto& self = shared();
    self.factory_ = std::move(factory);
    self.provider_.reset();
}

void AppCheck::reset() {
    factory_.reset();
    provider_.reset();
}

void AppCheck::tokenForcingRefresh(bool /*forcingRefresh*/, AppCheckTokenCompletion completion) {
    // Every result, including the synchronous no-provider error, is reposted to the main queue, so
    // the completion never runs on the caller's stack or on the provider's thread.
    auto deliver = [completion = std::move(completion)](std::optional<AppCheckToken> token,
                                                        std::optional<Error> error) {
        MainQueue::async([completion, token = std::move(token), error = std::move(error)] {
            completion(token, error);
        });
    };
    // A provider is built at most once per factory while it is not null; if the factory returns
    // null, each later request tries again.
    if (!provider_ && factory_) {
        provider_ = factory_->createProvider(BackendApp{});
    }
    if (!provider_) {
        deliver(std::nullopt,
                Error{"letterpad.appcheck", 1, "No attestation provider is installed.", {}});
        return;
    }
    // Every request asks the provider: tokens are short-lived and cheap to
    // mint, and the provider's clock, not the run loop's, says when they expire.
    provider_->getToken(std::move(deliver));
}

}  // namespace platform
