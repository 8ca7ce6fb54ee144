#pragma once

// Installs a headless run loop and every in-memory double for the life of
// the object, so a test drives the app as a user would. Settings of the
// layers above (a store factory, the storyboards...) come as extra steps of
// the same installation.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <letterpad/platform/defaults.h>
#include <letterpad/platform/headless_run_loop.h>
#include <letterpad/platform/installation.h>
#include <letterpad/platform/services.h>
#include <letterpad/platform/testing/debug_capture.h>
#include <letterpad/platform/testing/doubles.h>

namespace platform::testing {

struct TestPlatformOptions {
    // The virtual clock's reading (UTC) when the test begins.
    Clock::time_point start = Clock::from_time_t(1709647629);
    std::vector<InstallStep> steps = {};
    std::optional<CGRect> screenBounds = {};
    // In place of the recording doubles, for tests over real transports.
    std::shared_ptr<HttpClient> http = {};
    std::shared_ptr<AppCheckProviderFactory> appCheckProviderFactory = {};
    AppAttestProviderMaker appAttestProviderMaker = {};
};

class TestPlatform {
  public:
    explicit TestPlatform(TestPlatformOptions options);
    explicit TestPlatform(Clock::time_point start = TestPlatformOptions{}.start)
        : TestPlatform(TestPlatformOptions{.start = start}) {}
    ~TestPlatform();
    TestPlatform(const TestPlatform&) = delete;
    TestPlatform& operator=(const TestPlatform&) = delete;

    HeadlessRunLoop loop;
    CallLog log = std::make_shared<std::vector<std::string>>();
    DebugCapture debug;
    std::shared_ptr<RecordingHttpClient> http;
    std::shared_ptr<MemoryUserDefaults> defaults;
    std::shared_ptr<RecordingBackendAnalytics> backendAnalytics;
    std::shared_ptr<RecordingCrashAnalytics> crashAnalytics;
    std::shared_ptr<RecordingAds> ads;
    std::shared_ptr<RecordingBackend> backend;
    std::shared_ptr<RecordingOverlay> overlay;
    std::shared_ptr<RecordingReview> review;
    std::shared_ptr<ScriptedAppCheckProvider> appCheck;
    std::shared_ptr<ScriptedFileChooser> fileChooser;

    void runUntilIdle() { loop.runUntilIdle(); }
    void advance(double seconds) { loop.advance(seconds); }

  private:
    // Last, so that it is undone first, while the loop and doubles exist.
    std::unique_ptr<Installation> installation_;
};

}  // namespace platform::testing
