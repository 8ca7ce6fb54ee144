/*
 * Asks the platform for an app review at most once per local calendar day, keeping the last
 * request time as text in user defaults. requestReviewIfDue reads that text and does nothing if it
 * parses to today. If nothing is stored it asks and logs "First_Time"; otherwise, including when
 * the text does not parse, it logs "More". Each request writes the main-loop time through
 * formatReviewDate, and that text is read back through parseReviewDate.
 */
#include <letterpad/engagement/review_app.h>

#include <cstdio>
#include <ctime>

#include <letterpad/engagement/log_analytics_event.h>
#include <letterpad/platform/defaults.h>
#include <letterpad/platform/review.h>
#include <letterpad/platform/services.h>

namespace engagement {
namespace {

std::tm localParts(platform::Clock::time_point date) {
    std::time_t t = platform::Clock::to_time_t(date);
    std::tm parts{};
    // localtime_r gives local time, so the stored text and the same-day check both follow the
    // device time zone.
    localtime_r(&t, &parts);
    return parts;
}

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m is 1-based; for example daysInMonth(2024, 2) returns 29 and daysInMonth(2023, 2) returns
    // 28.
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

void storeNowAndAsk(const char* asked) {
    logAnalyticsEvent("Review", {{"Asked:", asked}});
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString(ReviewApp::formatReviewDate(platform::mainLoop().now()),
                       ReviewApp::kLastReviewDateKey);
    defaults.synchronize();
    platform::services().review->requestReview();
}

}  // namespace

std::string ReviewApp::formatReviewDate(platform::Clock::time_point date) {
    std::tm p = localParts(date);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.tm_year + 1900,
                  p.tm_mon + 1, p.tm_mday, p.tm_hour, p.tm_min, p.tm_sec);
    return text;
}

std::optional<platform::Clock::time_point> ReviewApp::parseReviewDate(const std::string& text) {
    static const char kShape[] = "dddd-dd-dd dd:dd:dd";
    // Only the exact 19-character shape is accepted: "2024-03-05 14:07:09" passes, while
    // "2024-3-05 14:07:09" fails on its length.
    if (text.size() != sizeof kShape - 1) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) {
            return std::nullopt;
        }
    }
    auto num = [&](std::size_t at, std::size_t len) {
        int v = 0;
        for (std::size_t i = at; i < at + len; ++i) {
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2),
        s = num(17, 2);
    // Field ranges are checked before mktime, because mktime would otherwise turn a date like
    // February 30 into a valid day in March.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 ||
        s > 59) {
        return std::nullopt;
    }
    std::tm parts{};
    parts.tm_year = y - 1900;
    parts.tm_mon = mo - 1;
    parts.tm_mday = d;
    parts.tm_hour = h;
    parts.tm_min = mi;
    parts.tm_sec = s;
    // A tm_isdst of -1 lets mktime decide whether daylight saving applies at that local time.
    parts.tm_isdst = -1;
    std::time_t t = std::mktime(&parts);
    if (t == static_cast<std::time_t>(-1)) {
        return std::nullopt;
    }
    return platform::Clock::from_time_t(t);
}

bool ReviewApp::isSameCalendarDay(platform::Clock::time_point a, platform::Clock::time_point b) {
    std::tm pa = localParts(a);
    std::tm pb = localParts(b);
    return pa.tm_year == pb.tm_year && pa.tm_mon == pb.tm_mon && pa.tm_mday == pb.tm_mday;
}

std::optional<platform::Clock::time_point> ReviewApp::lastReviewDate() {
    auto text = platform::UserDefaults::standard().stringForKey(kLastReviewDateKey);
    if (!text) {
        return std::nullopt;
    }
    return parseReviewDate(*text);
}

void ReviewApp::requestReviewIfDue() {
    auto stored = platform::UserDefaults::standard().stringForKey(kLastReviewDateKey);
    if (!stored) {
        storeNowAndAsk("First_Time");
        return;
    }
    auto last = parseReviewDate(*stored);
    // A stored value that does not parse leaves last empty, so the code falls through and asks
    // again as "More".
    if (last && isSameCalendarDay(*last, platform::mainLoop().now())) {
        return;
    }
    storeNowAndAsk("More");
}

}  // namespace engagement
