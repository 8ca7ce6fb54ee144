#pragma once

// The host's attestation provider: mints short-lived tokens signed with
// HMAC-SHA-256 under a key read from a file at each request, so a key put in
// place later is picked up without a restart. There is no built-in key; the
// key and the tokens never reach a debug line or log.

#include <chrono>
#include <filesystem>
#include <functional>

#include <letterpad/platform/attestation.h>

namespace platform {

class HmacAttestationProvider final : public AppCheckProvider {
  public:
    // Names the environment variable that names the key file.
    static constexpr const char* kKeyFileVariable = "LETTERPAD_ATTESTATION_KEY_FILE";

    using WallClock = std::function<Clock::time_point()>;

    // `keyFile` empty means no key was configured; every request then fails.
    // `wallClock` is real time by default: the service checks tokens against
    // its own wall clock, never against a test's virtual one.
    explicit HmacAttestationProvider(std::filesystem::path keyFile,
                                     std::chrono::seconds lifetime = std::chrono::seconds(300),
                                     WallClock wallClock = {});

    // A provider whose key file is named by LETTERPAD_ATTESTATION_KEY_FILE.
    static std::shared_ptr<HmacAttestationProvider> fromEnvironment();

    // Completes at once, on the calling thread, with a token or an error
    // (domain "letterpad.attestation") that says what is wrong.
    void getToken(AppCheckTokenCompletion completion) override;

  private:
    std::filesystem::path keyFile_;
    std::chrono::seconds lifetime_;
    WallClock wallClock_;
};

}  // namespace platform
