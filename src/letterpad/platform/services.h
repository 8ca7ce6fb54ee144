#pragma once

// The platform services the app reaches, installed once by the front end
// (host implementations) or by a test (doubles) before any app code runs.

#include <memory>

namespace platform {

class HttpClient;
class UserDefaults;
class BackendAnalytics;
class CrashReportingAnalytics;
class AdsService;
class BackendPlatform;
class ProgressOverlay;
class ReviewRequester;

struct Services {
    std::shared_ptr<HttpClient> http;
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<BackendAnalytics> backendAnalytics;
    std::shared_ptr<CrashReportingAnalytics> crashAnalytics;
    std::shared_ptr<AdsService> ads;
    std::shared_ptr<BackendPlatform> backend;
    std::shared_ptr<ProgressOverlay> progressOverlay;
    std::shared_ptr<ReviewRequester> review;
};

Services& services();

}  // namespace platform
