#pragma once

#include <optional>
#include <string>

#include <letterpad/platform/runloop.h>

namespace engagement {

// Asks the store for a rating at most once per calendar day, in the
// process's local time zone.
class ReviewApp {
  public:
    ReviewApp() = delete;

    static constexpr const char* kLastReviewDateKey = "last_review_date";

    // A stored text that does not parse is taken as a date on another day:
    // the request goes through as a repeat ("More") and the text is replaced
    // by a valid one, so the prompt is never stuck or asked twice a day.
    static void requestReviewIfDue();

    static std::optional<platform::Clock::time_point> lastReviewDate();
    // "yyyy-MM-dd HH:mm:ss" in local time.
    static std::string formatReviewDate(platform::Clock::time_point date);
    static std::optional<platform::Clock::time_point> parseReviewDate(const std::string& text);
    static bool isSameCalendarDay(platform::Clock::time_point a, platform::Clock::time_point b);
};

}  // namespace engagement
