/*
 * Checks a provider that reads an attestation key from a file and mints tokens with it. Each test
 * writes a key file into a temporary directory, collects the provider's answer through tokenFrom,
 * and then either verifies the token with platform::attestation::verify using the same key or
 * compares the error with an exact one. The cases cover direct construction with a fixed clock and
 * lifetime, unusable key files, configuration from the environment, and the shared AppCheck client
 * reaching this provider through a factory on a headless main loop.
 */
#include <letterpad/platform/host/hmac_attestation_provider.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <letterpad/platform/headless_run_loop.h>
#include <letterpad/platform/host/attestation_token.h>
#include <letterpad/platform/testing/debug_capture.h>
#include "support/tls_fixture.h"

namespace {

using platform::AppCheckToken;
using platform::Error;
using platform::HmacAttestationProvider;
using std::chrono::seconds;

// The first test writes this key with a trailing newline and still expects tokens to verify
// against the key without it, so the newline must not become part of the key.
const std::string kKey = "provider-key-0123456789abcdefgh";
// A fixed wall time makes the expiration exact: 1'750'000'000 s plus a 300 s lifetime.
const platform::Clock::time_point kWallTime{seconds(1'750'000'000)};

struct Outcome {
    int calls = 0;
    std::optional<AppCheckToken> token;
    std::optional<Error> error;
};

// The outcome is read right after getToken returns, so these tests rely on the provider answering
// before it returns; calls lets them check that it answered exactly once.
Outcome tokenFrom(HmacAttestationProvider& provider) {
    Outcome outcome;
    provider.getToken([&](std::optional<AppCheckToken> token, std::optional<Error> error) {
        ++outcome.calls;
        outcome.token = std::move(token);
        outcome.error = std::move(error);
    });
    return outcome;
}

TEST(HmacAttestationProvider, MintsATokenTheServiceAccepts) {
    network_testing::TlsFixture dir;
    platform::testing::DebugCapture debug;
    // The provider takes the key path, the token lifetime and a clock that always returns
    // kWallTime.
    HmacAttestationProvider provider(dir.writeFile("att.key", kKey + "\n"), seconds(300),
                                     [] { return kWallTime; });
    auto outcome = tokenFrom(provider);
    ASSERT_EQ(outcome.calls, 1);
    ASSERT_FALSE(outcome.error.has_value());
    ASSERT_TRUE(outcome.token.has_value());
    EXPECT_EQ(outcome.token->expirationDate, kWallTime + seconds(300));
    // Verification at the mint time shows that the token is signed with kKey and not yet expired.
    EXPECT_TRUE(platform::attestation::verify(kKey, outcome.token->token, kWallTime).has_value());
    // A successful mint writes nothing to the debug output.
    EXPECT_TRUE(debug.lines().empty());
}

TEST(HmacAttestationProvider, FailsWithAReadableErrorWhenTheKeyIsUnusable) {
    network_testing::TlsFixture dir;
    // The expected messages carry the full path, so they are built from the fixture's directory.
    const auto d = dir.directory().string();
    auto shortKey = dir.writeFile("short.key", "sekrit7");
    auto empty = dir.writeFile("empty.key", "");
    struct Case {
        const char* name;
        std::filesystem::path path;
        Error error;
    };
    // An empty path means that no key is configured and gives code 1; a path that is missing,
    // empty or holds a 7-byte key gives code 2, since 16 bytes is the minimum.
    const std::vector<Case> cases = {
        {"not configured",
         "",
         {"letterpad.attestation",
          1,
          "No attestation key is configured: set LETTERPAD_ATTESTATION_KEY_FILE to the path of "
          "the key file.",
          {}}},
        {"missing file",
         dir.directory() / "absent.key",
         {"letterpad.attestation",
          2,
          "The attestation key file " + d +
              "/absent.key cannot be read: No such file or directory.",
          {}}},
        {"empty file",
         empty,
         {"letterpad.attestation",
          2,
          "The attestation key file " + d + "/empty.key is empty.",
          {}}},
        {"short key",
         shortKey,
         {"letterpad.attestation",
          2,
          "The attestation key file " + d + "/short.key holds fewer than 16 bytes.",
          {}}},
    };
    platform::testing::DebugCapture debug;
    for (const auto& c : cases) {
        HmacAttestationProvider provider(c.path);
        auto outcome = tokenFrom(provider);
        EXPECT_EQ(outcome.calls, 1) << c.name;
        EXPECT_FALSE(outcome.token.has_value()) << c.name;
        ASSERT_TRUE(outcome.error.has_value()) << c.name;
        EXPECT_EQ(*outcome.error, c.error) << c.name;
        // The short key's bytes must never be echoed in the message shown to the user.
        EXPECT_EQ(outcome.error->localizedDescription.find("sekrit"), std::string::npos);
    }
    // Failures reach only the callback and add no debug lines.
    EXPECT_TRUE(debug.lines().empty());
}

TEST(HmacAttestationProvider, TakesTheKeyFileFromTheEnvironment) {
    network_testing::TlsFixture dir;
    auto keyFile = dir.writeFile("env.key", kKey);
    // The final 1 makes setenv overwrite any value already set.
    setenv(HmacAttestationProvider::kKeyFileVariable, keyFile.c_str(), 1);
    auto configured = tokenFrom(*HmacAttestationProvider::fromEnvironment());
    unsetenv(HmacAttestationProvider::kKeyFileVariable);
    // With the variable unset, fromEnvironment still returns a provider, one that fails with code
    // 1 like an empty path.
    auto unconfigured = tokenFrom(*HmacAttestationProvider::fromEnvironment());

    ASSERT_TRUE(configured.token.has_value());
    // This provider uses its default clock, so the token is checked at the real current time.
    EXPECT_TRUE(platform::attestation::verify(kKey, configured.token->token, platform::Clock::now())
                    .has_value());
    ASSERT_TRUE(unconfigured.error.has_value());
    EXPECT_EQ(unconfigured.error->code, 1);
}

// The app's path: the shared attestation client with a factory that hands out
// this provider completes on the main loop.
TEST(HmacAttestationProvider, ServesTheSharedAttestationClient) {
    // This local factory hands out a fresh provider for each call, all over the same key file.
    struct Factory final : platform::AppCheckProviderFactory {
        std::filesystem::path keyFile;
        std::shared_ptr<platform::AppCheckProvider> createProvider(
            const platform::BackendApp&) override {
            return std::make_shared<HmacAttestationProvider>(keyFile);
        }
    };
    network_testing::TlsFixture dir;
    platform::HeadlessRunLoop loop(platform::Clock::now());
    // The main loop must be set before the request, because the client posts its completion to it.
    platform::setMainLoop(&loop);
    auto factory = std::make_shared<Factory>();
    factory->keyFile = dir.writeFile("app.key", kKey);
    platform::AppCheck::setProviderFactory(factory);

    Outcome outcome;
    platform::AppCheck::shared().tokenForcingRefresh(
        false, [&](std::optional<AppCheckToken> token, std::optional<Error> error) {
            ++outcome.calls;
            outcome.token = std::move(token);
            outcome.error = std::move(error);
        });
    // No answer comes before the loop runs: the completion is posted, not called inline.
    EXPECT_EQ(outcome.calls, 0);
    loop.runUntilIdle();
    // The shared client and the main loop are cleared before the ASSERTs that follow, because a
    // failed ASSERT returns early and would leave later tests with this factory and a pointer to
    // the local loop.
    platform::AppCheck::shared().reset();
    platform::setMainLoop(nullptr);

    ASSERT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.token.has_value());
    EXPECT_TRUE(platform::attestation::verify(kKey, outcome.token->token, platform::Clock::now())
                    .has_value());
}

}  // namespace
