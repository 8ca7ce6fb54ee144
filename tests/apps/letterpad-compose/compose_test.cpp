// The headless composer's command line: usage errors and unreadable files
// stop before anything is sent.

#include "compose.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::string message;  // first line on standard error
};

// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class ComposeUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ComposeUsage, ExitsWithStatus2AndOneLine) {
    std::ostringstream out, err;
    EXPECT_EQ(letterpad::runCompose(GetParam().args, out, err), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str().substr(0, err.str().find('\n')), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Args, ComposeUsage,
    ::testing::Values(
        UsageCase{"no_args", {}, "letterpad-compose: --cv and --jd are required"},
        UsageCase{"missing_jd",
                  {"--cv", "/etc/hostname"},
                  "letterpad-compose: --cv and --jd are required"},
        UsageCase{"missing_value", {"--cv"}, "letterpad-compose: missing value for --cv"},
        UsageCase{"unknown_flag",
                  {"--cv", "a", "--jd", "b", "--tone", "warm"},
                  "letterpad-compose: unknown option --tone"},
        UsageCase{"endpoint_with_path",
                  {"--cv", "a", "--jd", "b", "--endpoint", "h/x"},
                  "letterpad-compose: --endpoint takes HOST[:PORT], got \"h/x\""},
        UsageCase{"unreadable_cv",
                  {"--cv", "/nonexistent/cv.txt", "--jd", "/etc/hostname"},
                  "letterpad-compose: cannot read /nonexistent/cv.txt"},
        UsageCase{"cv_is_a_directory",
                  {"--cv", "/tmp", "--jd", "/etc/hostname"},
                  "letterpad-compose: cannot read /tmp"},
        UsageCase{"unreadable_comments",
                  {"--cv", "/etc/hostname", "--jd", "/etc/hostname", "--comments", "/nope"},
                  "letterpad-compose: cannot read /nope"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
