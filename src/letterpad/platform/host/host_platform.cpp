/*
 * Assembles the host's platform services: HTTPS through a CurlHttpClient using the given CA file,
 * user defaults in defaults.json and file-based analytics under the data directory, and debug-line
 * implementations for ads, backend and review requests.
 */
#include <letterpad/platform/host/host_platform.h>

#include <letterpad/platform/host/curl_http_client.h>
#include <letterpad/platform/host/file_user_defaults.h>

namespace platform::host {

HostPlatform hostServices(const HostOptions& options) {
    HostPlatform host{
        {}, std::make_shared<OverlayState>(), std::make_shared<DebugLineReviewRequester>()};
    CurlHttpClient::Options http;
    http.caFile = options.caFile;
    auto& s = host.services;
    s.http = std::make_shared<CurlHttpClient>(http);
    s.defaults = std::make_shared<FileUserDefaults>(options.dataDirectory / "defaults.json");
    s.backendAnalytics = std::make_shared<FileBackendAnalytics>(options.dataDirectory);
    s.crashAnalytics = std::make_shared<FileCrashReportingAnalytics>(options.dataDirectory);
    s.ads = std::make_shared<DebugLineAds>();
    s.backend = std::make_shared<DebugLineBackend>();
    // The same overlay and review instances are kept in host and placed in the services, so both
    // share their state.
    s.progressOverlay = host.overlay;
    s.review = host.review;
    return host;
}

}  // namespace platform::host
