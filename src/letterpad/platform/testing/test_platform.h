#pragma once

// Installs a headless run loop and every in-memory double for the life of
// the object, so a test drives the app as a user would.

#include <memory>
#include <string>
#include <vector>

#include <letterpad/platform/defaults.h>
#include <letterpad/platform/headless_run_loop.h>
#include <letterpad/platform/services.h>
#include <letterpad/platform/testing/debug_capture.h>
#include <letterpad/platform/testing/doubles.h>

namespace platform::testing {

class TestPlatform {
  public:
    // `start` is the virtual clock's reading (UTC) when the test begins.
    explicit TestPlatform(Clock::time_point start = Clock::from_time_t(1709647629));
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

    void runUntilIdle() { loop.runUntilIdle(); }
    void advance(double seconds) { loop.advance(seconds); }
};

}  // namespace platform::testing
