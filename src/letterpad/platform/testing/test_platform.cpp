/*
 * Builds every recording double, wires them into one Installation with the headless loop, and
 * aborts the process with the error's description when installation fails.
 */
#include <letterpad/platform/testing/test_platform.h>

#include <cstdio>
#include <cstdlib>

namespace platform::testing {

// log is set by its default member initializer before the doubles are built, because members are
// built in declaration order and log is declared after loop but ahead of http; so every double
// shares one log.
TestPlatform::TestPlatform(TestPlatformOptions options)
    : loop(options.start),
      http(std::make_shared<RecordingHttpClient>(log)),
      defaults(std::make_shared<MemoryUserDefaults>()),
      backendAnalytics(std::make_shared<RecordingBackendAnalytics>(log)),
      crashAnalytics(std::make_shared<RecordingCrashAnalytics>(log)),
      ads(std::make_shared<RecordingAds>(log)),
      backend(std::make_shared<RecordingBackend>(log)),
      overlay(std::make_shared<RecordingOverlay>(log)),
      review(std::make_shared<RecordingReview>(log)),
      appCheck(std::make_shared<ScriptedAppCheckProvider>(log)),
      fileChooser(std::make_shared<ScriptedFileChooser>(log)) {
    InstallationParts parts;
    parts.mainLoop = &loop;
    parts.services = {http,    defaults, backendAnalytics, crashAnalytics, ads,
                      backend, overlay,  review,           fileChooser};
    // A replacement HTTP client is installed instead, but the http member still points to the
    // recording client, which then sees no requests.
    if (options.http) {
        parts.services.http = options.http;
    }
    parts.appCheckProviderFactory =
        options.appCheckProviderFactory
            ? options.appCheckProviderFactory
            : std::make_shared<ScriptedAppCheckProviderFactory>(appCheck);
    parts.appAttestProviderMaker = std::move(options.appAttestProviderMaker);
    parts.screenBounds = options.screenBounds;
    parts.steps = std::move(options.steps);
    auto installed = Installation::create(std::move(parts));
    if (!installed) {
        std::fprintf(stderr, "TestPlatform: %s\n", installed.error().localizedDescription.c_str());
        std::abort();
    }
    installation_ = std::move(*installed);
}

TestPlatform::~TestPlatform() = default;

}  // namespace platform::testing
