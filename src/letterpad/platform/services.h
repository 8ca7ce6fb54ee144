#pragma once

// The platform services the app reaches, installed by a platform::Installation
// (installation.h) that the front end (host implementations) or a test
// (doubles) makes before any app code runs.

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
class FileChooser;

struct Services {
    std::shared_ptr<HttpClient> http;
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<BackendAnalytics> backendAnalytics;
    std::shared_ptr<CrashReportingAnalytics> crashAnalytics;
    std::shared_ptr<AdsService> ads;
    std::shared_ptr<BackendPlatform> backend;
    std::shared_ptr<ProgressOverlay> progressOverlay;
    std::shared_ptr<ReviewRequester> review;
    // Absent where no one can choose a file (the headless composer).
    std::shared_ptr<FileChooser> fileChooser;
};

// Aborts when no installation exists: app code never runs without one.
const Services& services();

}  // namespace platform
