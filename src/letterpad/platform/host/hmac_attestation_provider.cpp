/*
 * Produces attestation tokens by reading the key file given at construction, minting a token for
 * the configured lifetime at the wall clock's current time, and passing it with its expiry to the
 * completion. Each failure is returned as an Error in the letterpad.attestation domain whose code
 * tells whether no key file was set, the key file could not be used, or minting failed.
 */
#include <letterpad/platform/host/hmac_attestation_provider.h>

#include <openssl/crypto.h>

#include <cstdlib>
#include <utility>

#include <letterpad/platform/host/attestation_token.h>

namespace platform {
namespace {

constexpr const char* kDomain = "letterpad.attestation";

enum ErrorCode : long { kNoKeyFile = 1, kKeyUnusable = 2, kMintFailed = 3 };

Error attestationError(long code, std::string description) {
    return Error{kDomain, code, std::move(description), {}};
}

}  // namespace

HmacAttestationProvider::HmacAttestationProvider(std::filesystem::path keyFile,
                                                 std::chrono::seconds lifetime, WallClock wallClock)
    : keyFile_(std::move(keyFile)), lifetime_(lifetime), wallClock_(std::move(wallClock)) {
    // An empty WallClock is replaced by the real clock, so getToken can call it unconditionally.
    if (!wallClock_) {
        wallClock_ = [] { return Clock::now(); };
    }
}

std::shared_ptr<HmacAttestationProvider> HmacAttestationProvider::fromEnvironment() {
    const char* value = std::getenv(kKeyFileVariable);
    // An unset variable gives an empty path, so each getToken fails with kNoKeyFile instead of
    // construction failing.
    return std::make_shared<HmacAttestationProvider>(value ? value : "");
}

void HmacAttestationProvider::getToken(AppCheckTokenCompletion completion) {
    if (keyFile_.empty()) {
        completion(
            std::nullopt,
            attestationError(kNoKeyFile, std::string("No attestation key is configured: "
                                                     "set ") +
                                             kKeyFileVariable + " to the path of the key file."));
        return;
    }
    // The key is read on every call, so a replaced file takes effect on the next request.
    auto key = attestation::readKeyFile(keyFile_);
    if (!key) {
        completion(std::nullopt, attestationError(kKeyUnusable, key.error()));
        return;
    }
    auto now = wallClock_();
    auto token = attestation::mint(*key, now, lifetime_);
    // The key copy is wiped as soon as minting is done, before either outcome is reported.
    OPENSSL_cleanse(key->data(), key->size());
    if (!token) {
        completion(std::nullopt, attestationError(kMintFailed,
                                                  "The attestation token could not "
                                                  "be created: " +
                                                      token.error() + "."));
        return;
    }
    auto expiry = attestation::expiryOf(*token);
    // The expiry is read back from the token; if that fails, now + lifetime_ is used.
    completion(AppCheckToken{std::move(*token), expiry ? *expiry : now + lifetime_}, std::nullopt);
}

}  // namespace platform
