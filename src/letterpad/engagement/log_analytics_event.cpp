/*
 * Sends one named event to the backend and crash-reporting analytics services, passing the string
 * map as a JSON object to the first and as a JSON array to the second. Any service that is not set
 * is skipped.
 */
#include <letterpad/engagement/log_analytics_event.h>

#include <nlohmann/json.hpp>

#include <letterpad/platform/analytics.h>
#include <letterpad/platform/services.h>

namespace engagement {

void logAnalyticsEvent(const std::string& name,
                       const std::map<std::string, std::string>& parameters) {
    nlohmann::json backendParameters = nlohmann::json::object();
    nlohmann::json crashAttributes = nlohmann::json::array();
    for (const auto& [key, value] : parameters) {
        backendParameters[key] = value;
        // Each entry is appended as a two-element [key, value] array, so the crash service
        // receives a list of pairs.
        crashAttributes.push_back({key, value});
    }
    auto& s = platform::services();
    if (s.backendAnalytics) {
        s.backendAnalytics->logEvent(name, backendParameters);
    }
    if (s.crashAnalytics) {
        s.crashAnalytics->logEvent(name, crashAttributes);
    }
}

}  // namespace engagement
