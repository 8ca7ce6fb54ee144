#include <letterpad/platform/testing/test_platform.h>

#include <letterpad/platform/ui/application.h>
#include <letterpad/platform/ui/view.h>

namespace platform::testing {

TestPlatform::TestPlatform(Clock::time_point start)
    : loop(start),
      http(std::make_shared<RecordingHttpClient>(log)),
      defaults(std::make_shared<MemoryUserDefaults>()),
      backendAnalytics(std::make_shared<RecordingBackendAnalytics>(log)),
      crashAnalytics(std::make_shared<RecordingCrashAnalytics>(log)),
      ads(std::make_shared<RecordingAds>(log)),
      backend(std::make_shared<RecordingBackend>(log)),
      overlay(std::make_shared<RecordingOverlay>(log)),
      review(std::make_shared<RecordingReview>(log)),
      appCheck(std::make_shared<ScriptedAppCheckProvider>(log)) {
    setMainLoop(&loop);
    setAnimator(nullptr);
    auto& s = services();
    s.http = http;
    s.defaults = defaults;
    s.backendAnalytics = backendAnalytics;
    s.crashAnalytics = crashAnalytics;
    s.ads = ads;
    s.backend = backend;
    s.progressOverlay = overlay;
    s.review = review;
    AppCheck::shared().reset();
    AppCheck::setProviderFactory(std::make_shared<ScriptedAppCheckProviderFactory>(appCheck));
    UIPasteboard::generalPasteboard().setBackend({});
    UIPasteboard::generalPasteboard().clear();
}

TestPlatform::~TestPlatform() {
    // Drop app objects that may reference this loop before it goes away.
    UIApplication::shared().disconnectAll();
    UIApplication::shared().setChangeObserver(nullptr);
    AppCheck::shared().reset();
    services() = Services{};
    setMainLoop(nullptr);
}

}  // namespace platform::testing
