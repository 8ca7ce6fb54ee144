// The headless composer's command line: usage errors and refused files stop
// before anything is sent.

#include "compose.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/document_fixtures.h"
#include "support/temp_dir.h"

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
                  "letterpad-compose: \"/nonexistent/cv.txt\" does not exist."},
        UsageCase{"cv_is_a_directory",
                  {"--cv", "/tmp", "--jd", "/etc/hostname"},
                  "letterpad-compose: \"/tmp\" is a folder, not a file."},
        UsageCase{"unreadable_comments",
                  {"--cv", "/etc/hostname", "--jd", "/etc/hostname", "--comments", "/nope"},
                  "letterpad-compose: \"/nope\" does not exist."}),
    [](const auto& info) { return std::string(info.param.name); });

// Each input file is read whatever its format; one that cannot be used ends
// the run with one line that names it and says why, before the app starts.
TEST(ComposeFiles, ARefusedFileExitsWith2AndOneSentenceAndStartsNothing) {
    testing_support::TempDir dir;
    const auto cv = dir.path() / "cv.docx";
    testing_support::writeFile(
        cv, testing_support::docx({testing_support::wordParagraph("Jane Doe"), {}, {}}));
    struct Case {
        std::string file, bytes, flag, line;
    } cases[] = {
        {"jd.pdf", testing_support::pdf({{{72, 700, "Acme"}}}, {.encrypted = true}), "--jd",
         "\" is protected by a password."},
        {"jd.txt", "", "--jd", "\" is empty."},
        {"notes.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "--comments",
         "\" is not a text, Markdown, PDF, Word (.docx) or OpenDocument (.odt) file."},
        {"jd.odt", "PK\x03\x04 cut short", "--jd",
         "\" is damaged: it is not a readable OpenDocument text."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = dir.path() / c.file;
        testing_support::writeFile(path, c.bytes);
        std::vector<std::string> args = {"--cv", cv.string(), "--jd", cv.string()};
        if (c.flag == "--jd") {
            args[3] = path.string();
        } else {
            args.insert(args.end(), {c.flag, path.string()});
        }
        std::ostringstream out, err;
        EXPECT_EQ(letterpad::runCompose(args, out, err), 2);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), "letterpad-compose: \"" + path.string() + c.line + "\n");
    }
}

}  // namespace
