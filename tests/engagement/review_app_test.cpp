/*
 * Tests ReviewApp's once-per-calendar-day review prompt and the date text it stores under
 * last_review_date. When requestReviewIfDue finds that no request was made on today's local date,
 * it logs a Review event to both analytics services, asks for the review and persists the current
 * local time. Otherwise it leaves the log, the stored text and the flush count untouched. Every
 * test pins the Berlin time zone, and a TestPlatform supplies the clock, the defaults store and
 * the log.
 */
#include <letterpad/engagement/review_app.h>

#include <gmock/gmock.h>

#include <cstdlib>
#include <ctime>

#include <letterpad/platform/testing/test_platform.h>

namespace {

using engagement::ReviewApp;
using platform::Clock;

// Local wall-clock time in the time zone the test pins.
Clock::time_point local(int y, int mo, int d, int h, int mi, int s) {
    // Zero-initialised so that the fields mktime also reads, such as tm_wday and tm_yday, hold no
    // garbage.
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // -1 lets mktime work out whether summer time applies to this wall-clock time.
    t.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&t));
}

class ReviewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // tzset makes mktime and the code under test read the new TZ; a zone with summer time is
        // needed for the dst_change_same_day case.
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override {
        // Put back UTC so that tests run later in this process see the zone they expect.
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_F(ReviewTest, FormatsAndParsesLocalTime) {
    EXPECT_EQ(ReviewApp::formatReviewDate(local(2024, 3, 5, 14, 7, 9)), "2024-03-05 14:07:09");
    EXPECT_EQ(ReviewApp::parseReviewDate("2024-03-05 14:07:09"), local(2024, 3, 5, 14, 7, 9));
    // Rejected: missing or unpadded fields, impossible dates such as 30 February (they are
    // refused, not rolled over into March), out-of-range hours, a T separator and trailing text.
    for (const char* bad : {"", "2024-03-05", "2024-3-5 14:07:09", "2024-02-30 10:00:00",
                            "2024-13-01 10:00:00", "2024-03-05 24:00:00", "2024-03-05T14:07:09",
                            "garbage that is long", "2024-03-05 14:07:09Z"}) {
        EXPECT_EQ(ReviewApp::parseReviewDate(bad), std::nullopt) << bad;
    }
}

// One row of the table: the text already stored under last_review_date (none means nothing
// stored), the current local time, and the Asked: value the request should log.
struct DueCase {
    const char* name;
    std::optional<std::string> stored;
    int nowY, nowMo, nowD, nowH, nowMi, nowS;
    std::optional<std::string> asked;  // none: nothing happens
};

// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const DueCase& c, std::ostream* os) {
    *os << c.name;
}

class DueTable : public ReviewTest, public ::testing::WithParamInterface<DueCase> {};

TEST_P(DueTable, AsksAtMostOncePerCalendarDay) {
    const auto& c = GetParam();
    // The platform clock starts at the case's local time, so requestReviewIfDue sees that moment
    // as now.
    platform::testing::TestPlatform p(local(c.nowY, c.nowMo, c.nowD, c.nowH, c.nowMi, c.nowS));
    if (c.stored) {
        // The value comes first and the key second.
        p.defaults->setString(*c.stored, "last_review_date");
    }
    ReviewApp::requestReviewIfDue();
    if (!c.asked) {
        EXPECT_TRUE(p.log->empty());
        // Nothing changed: the stored text is the same as before and defaults were never flushed.
        EXPECT_EQ(p.defaults->stringForKey("last_review_date"), c.stored);
        EXPECT_EQ(p.defaults->flushCount(), 0);
        return;
    }
    // Expected order: backend event, crash event, then the review request itself.
    const std::string event = R"({"Asked:":")" + *c.asked + R"("})";
    EXPECT_THAT(*p.log, ::testing::ElementsAre(
                            "backendAnalytics.logEvent Review " + event,
                            R"(crashAnalytics.logEvent Review [["Asked:",")" + *c.asked + R"("]])",
                            "review.request"));
    // The expected stored text is the current time in the same zero-padded format that
    // formatReviewDate produces.
    char now[32];
    std::snprintf(now, sizeof now, "%04d-%02d-%02d %02d:%02d:%02d", c.nowY, c.nowMo, c.nowD, c.nowH,
                  c.nowMi, c.nowS);
    EXPECT_EQ(p.defaults->lastPersisted()["last_review_date"], now);
}

// Each case is named by its name field, so a failure reports "Days/DueTable.first_time" and so on.
INSTANTIATE_TEST_SUITE_P(
    Days, DueTable,
    ::testing::Values(
        DueCase{"first_time", std::nullopt, 2024, 3, 5, 14, 7, 9, "First_Time"},
        DueCase{"same_day_earlier", "2024-03-05 00:00:01", 2024, 3, 5, 23, 59, 0, std::nullopt},
        DueCase{"across_midnight", "2024-03-04 23:59:59", 2024, 3, 5, 0, 0, 1, "More"},
        DueCase{"same_date_last_year", "2023-03-05 10:00:00", 2024, 3, 5, 10, 0, 0, "More"},
        DueCase{"future_other_day", "2024-03-09 08:00:00", 2024, 3, 5, 10, 0, 0, "More"},
        DueCase{"later_same_day", "2024-03-05 22:00:00", 2024, 3, 5, 10, 0, 0, std::nullopt},
        // Summer time starts at 02:00 on 31 March in Berlin: still one day.
        DueCase{"dst_change_same_day", "2024-03-31 01:30:00", 2024, 3, 31, 23, 0, 0, std::nullopt},
        // An unreadable stored text counts as another day and is replaced.
        DueCase{"unparsable_stored_text", "yesterday-ish", 2024, 3, 5, 9, 0, 0, "More"}),
    [](const auto& info) { return std::string(info.param.name); });

// The second call of each day must do nothing. Starting at 23:00 on the 5th, two hours later is
// 01:00 on the 6th, a new calendar day.
TEST_F(ReviewTest, NextDayAsksExactlyOnce) {
    platform::testing::TestPlatform p(local(2024, 3, 5, 23, 0, 0));
    ReviewApp::requestReviewIfDue();
    ReviewApp::requestReviewIfDue();
    p.advance(2 * 3600);  // 01:00 on the 6th
    ReviewApp::requestReviewIfDue();
    ReviewApp::requestReviewIfDue();
    EXPECT_EQ(std::count(p.log->begin(), p.log->end(), "review.request"), 2);
    // Entries 0 to 2 belong to the first request; entry 3 opens the second, which logs More
    // because a date is now stored.
    EXPECT_EQ(p.log->at(3), R"(backendAnalytics.logEvent Review {"Asked:":"More"})");
}

}  // namespace
