#pragma once

#include <map>
#include <string>

namespace engagement {

// Hands one event to both analytics services: the backend's first, then
// the crash-reporting one. Fire-and-forget.
void logAnalyticsEvent(const std::string& name,
                       const std::map<std::string, std::string>& parameters);

}  // namespace engagement
