#pragma once

// The two outside analytics services, told by kind. Both are fire-and-forget.

#include <string>

#include <nlohmann/json.hpp>

namespace platform {

// The backend platform's analytics service: text keys, untyped values.
class BackendAnalytics {
  public:
    virtual ~BackendAnalytics() = default;
    virtual void logEvent(const std::string& name, const nlohmann::json& parameters) = 0;
};

// The crash-reporting analytics service: a session started at launch, then
// events with untyped keys and values (given as pairs).
struct CrashReportingSessionBuilder {
    bool crashReporting = false;
    int logLevel = 0;
};

class CrashReportingAnalytics {
  public:
    virtual ~CrashReportingAnalytics() = default;
    virtual void startSession(const std::string& applicationKey,
                              const CrashReportingSessionBuilder& builder) = 0;
    // `attributes` is an array of [key, value] pairs.
    virtual void logEvent(const std::string& name, const nlohmann::json& attributes) = 0;
};

// The ads service: started at launch; no ad is loaded or shown.
class AdsService {
  public:
    virtual ~AdsService() = default;
    virtual void start() = 0;
};

// The backend platform's argument-less configuration call.
class BackendPlatform {
  public:
    virtual ~BackendPlatform() = default;
    virtual void configure() = 0;
};

}  // namespace platform
