/*
 * Checks that logAnalyticsEvent sends each event first to the backend analytics service as a JSON
 * object and then to the crash analytics service as a JSON array of key-value pairs. Both calls
 * show up in the TestPlatform log.
 */
#include <letterpad/engagement/log_analytics_event.h>

#include <gmock/gmock.h>

#include <letterpad/platform/testing/test_platform.h>

namespace {

TEST(LogAnalyticsEvent, SameEventReachesBothServicesBackendFirst) {
    platform::testing::TestPlatform p;
    engagement::logAnalyticsEvent("Review", {{"Asked:", "First_Time"}});
    // An empty parameter map still gives one entry per service, written as {} and [].
    engagement::logAnalyticsEvent("Empty", {});
    // Colons, spaces and non-ASCII text pass through unescaped in both encodings.
    engagement::logAnalyticsEvent("Text", {{"key with: colon", "Grüße 🙏 spaced out"}});
    EXPECT_THAT(*p.log,
                ::testing::ElementsAre(
                    R"(backendAnalytics.logEvent Review {"Asked:":"First_Time"})",
                    R"(crashAnalytics.logEvent Review [["Asked:","First_Time"]])",
                    "backendAnalytics.logEvent Empty {}", "crashAnalytics.logEvent Empty []",
                    R"(backendAnalytics.logEvent Text {"key with: colon":"Grüße 🙏 spaced out"})",
                    R"(crashAnalytics.logEvent Text [["key with: colon","Grüße 🙏 spaced out"]])"));
}

}  // namespace
