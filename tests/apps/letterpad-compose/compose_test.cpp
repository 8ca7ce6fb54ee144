// The headless composer's command line: help and version, usage errors and
// refused files stop before anything is sent; the history read from the data
// store; what reaches a terminal.

#include "compose.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>

#include <letterpad/platform/host/sqlite_store.h>
#include <letterpad/shell/letter_history.h>

#include "support/document_fixtures.h"
#include "support/temp_dir.h"

namespace {

// One rejected command line: name labels the generated test and the printed parameter, args go to
// runCompose, and message is compared with standard error up to its first line feed.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::string message;  // first line on standard error
};

// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

// Parameterised over the UsageCase list instantiated near the end of the file.
class ComposeUsage : public ::testing::TestWithParam<UsageCase> {};

// Three lines, each ending in a line feed; written after every usage error and contained in the
// help text.
constexpr const char* kUsage =
    "usage: letterpad-compose --cv FILE --jd FILE [--comments FILE] [--endpoint HOST[:PORT]] "
    "[--ca-file FILE]\n"
    "       letterpad-compose --history [N]\n"
    "       letterpad-compose --help | --version\n";

TEST_P(ComposeUsage, ExitsWithStatus2AndOneLine) {
    std::ostringstream out, err;
    EXPECT_EQ(letterpad::runCompose(GetParam().args, out, err), 2);
    EXPECT_EQ(out.str(), "");
    // Only the first line is compared; if standard error had no line feed, find returns npos and
    // the whole text is used.
    EXPECT_EQ(err.str().substr(0, err.str().find('\n')), GetParam().message);
}

TEST(ComposeUsageText, FollowsEveryUsageError) {
    std::ostringstream out, err;
    EXPECT_EQ(letterpad::runCompose({"--tone"}, out, err), 2);
    // The whole of standard error: the one-line reason, then the usage text verbatim.
    EXPECT_EQ(err.str(), std::string("letterpad-compose: unknown option --tone\n") + kUsage);
}

TEST(ComposeHelp, HelpAndVersionExitZeroWhereverTheyStand) {
    // Help wins even after a flag missing its value or an unknown option; for example --cv --help
    // and --tone x --help both exit 0 with nothing on standard error.
    const std::vector<std::vector<std::string>> helps = {
        {"--help"}, {"-h"}, {"--cv", "--help"}, {"--cv", "a", "--tone", "x", "--help"}};
    for (const auto& args : helps) {
        std::ostringstream out, err;
        EXPECT_EQ(letterpad::runCompose(args, out, err), 0) << args.back();
        EXPECT_EQ(err.str(), "");
        // The usage block must appear inside the help text, along with each flag description
        // listed below.
        EXPECT_NE(out.str().find(kUsage), std::string::npos) << out.str();
        for (const char* flag : {"--cv FILE", "--jd FILE", "--comments FILE", "--endpoint",
                                 "--ca-file FILE", "--history N", "--version"}) {
            EXPECT_NE(out.str().find(flag), std::string::npos) << flag;
        }
    }
    // --version likewise wins over an incomplete --jd and prints only the name and version.
    const std::vector<std::vector<std::string>> versions = {{"--version"}, {"--jd", "--version"}};
    for (const auto& args : versions) {
        std::ostringstream out, err;
        EXPECT_EQ(letterpad::runCompose(args, out, err), 0);
        EXPECT_EQ(out.str(), "letterpad-compose 0.1.0\n");
        EXPECT_EQ(err.str(), "");
    }
}

TEST(ComposeTerminal, ControlCharactersAreRemovedButLineFeedsAndTabsStay) {
    // Separate string literals keep "31my" out of the preceding hex escape, which would otherwise
    // swallow those digits. The std::string built with length 9 keeps the embedded and trailing
    // NUL bytes, where a plain literal would stop at the first one.
    struct Case {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"plain", "Dear Ms Rao,\n\tI apply.", "Dear Ms Rao,\n\tI apply."},
        {"escape_sequences", "\x1b[2J\x1b]0;owned\x07Hi", "[2J]0;ownedHi"},
        {"c0_and_del", std::string("a\0b\rc\bd\x7f", 9), "abcd"},
        {"c1_as_utf8",
         "x\xC2\x9B"
         "31my",
         "x31my"},
        {"bare_c1_byte",
         "x\x9B"
         "31my",
         "x31my"},
        {"text_kept", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x99\x8F \xC2\xA0",
         "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x99\x8F \xC2\xA0"},
        {"other_stray_bytes_kept", "\xFF\xC3", "\xFF\xC3"},
    };
    // The \x1b and \x07 bytes go but the printable text after them stays, giving "[2J]0;ownedHi".
    // NUL, carriage return, backspace and DEL go. Both C1 cases keep "x31my". Other multibyte text
    // stays, including a pair that also starts with \xC2, and so do stray bytes such as \xFF.
    for (const auto& c : cases) {
        EXPECT_EQ(letterpad::withoutTerminalControls(c.in), c.out) << c.name;
    }
}

// The history as the app leaves it in the data store, read by --history.
class ComposeHistory : public ::testing::Test {
  protected:
    // Each test gets its own data folder and UTC, so listed times are fixed; tzset makes the C
    // library read the new TZ before any formatting.
    ComposeHistory() {
        setenv("LETTERPAD_HOME", home.path().c_str(), 1);
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // Only LETTERPAD_HOME is cleared; TZ stays UTC, which is why the test that changes it sets it
    // back itself.
    ~ComposeHistory() override { unsetenv("LETTERPAD_HOME"); }

    // Opens a fresh container on the SQLite file in home, adds one letter stamped at when with CV
    // text "CV", and saves. Each call therefore appends one entry that later containers and
    // runCompose read back. The ASSERT inside returns only from this helper.
    void store(std::time_t when, const std::string& jd, const std::string& letter) {
        platform::NSPersistentContainer container(
            "Pennow", platform::host::makeSQLiteStore(home.path(), "Pennow"));
        container.loadPersistentStores({});
        shell::LetterHistory(container.viewContext())
            .add(platform::Clock::from_time_t(when), "CV", jd, "", letter);
        ASSERT_TRUE(container.viewContext().save());
    }
    // Returns runCompose's status and overwrites out and err, so each check reads only the latest
    // call; passing terminal as true asks for terminal output.
    int run(const std::vector<std::string>& args, bool terminal = false) {
        std::ostringstream o, e;
        int status = letterpad::runCompose(args, o, e, terminal);
        out = o.str();
        err = e.str();
        return status;
    }

    testing_support::TempDir home;
    std::string out, err;
};

TEST_F(ComposeHistory, WithoutAStoreTheHistoryIsEmptyAndNothingIsCreated) {
    // With no store the listing succeeds and is empty, yet asking for letter 1 is out of range,
    // giving status 2 and a count of 0.
    EXPECT_EQ(run({"--history"}), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(run({"--history", "1"}), 2);
    EXPECT_EQ(err, "letterpad-compose: there is no letter 1 in the history (it holds 0)\n");
    // Reading the history must not create the store or any other file in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

TEST_F(ComposeHistory, ListsNewestFirstAndPrintsTheNthLetter) {
    // Stored oldest first and one day (86400 s) apart, so the listing numbers them in reverse and
    // the third one stored becomes 1.
    store(1709647629, "\n  Baker at Crumb\nFull time", "Dear Crumb,\nHire me.");
    store(1709734029, "", "Dear whoever");
    store(1709820429, "Evil \x1b]0;title\x07job", "Text\x1b[31m red");

    EXPECT_EQ(run({"--history"}), 0) << err;
    // Each listing line is the number, two spaces, the local date and minute, two spaces, then the
    // title. The title is the first non-blank line of the job description with its indent trimmed,
    // and an empty one reads "No job description". Off a terminal, control bytes pass through
    // unchanged.
    EXPECT_EQ(out,
              "1  2024-03-07 14:07  Evil \x1b]0;title\x07job\n"
              "2  2024-03-06 14:07  No job description\n"
              "3  2024-03-05 14:07  Baker at Crumb\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(run({"--history"}, true), 0);
    // With terminal set to true, the same line loses its \x1b and \x07 bytes.
    EXPECT_EQ(out.substr(0, out.find('\n')), "1  2024-03-07 14:07  Evil ]0;titlejob");

    EXPECT_EQ(run({"--history", "3"}), 0);
    // A letter number prints that letter's text followed by one line feed.
    EXPECT_EQ(out, "Dear Crumb,\nHire me.\n");
    EXPECT_EQ(run({"--history", "1"}, true), 0);
    EXPECT_EQ(out, "Text[31m red\n");
    EXPECT_EQ(run({"--history", "4"}), 2);
    // The message gives both the number asked for and the count held: 4 against 3.
    EXPECT_EQ(err, "letterpad-compose: there is no letter 4 in the history (it holds 3)\n");

    // The same stamps read in New York fall five hours earlier, so 14:07 becomes 09:07; rfind
    // finds the start of the last line, letter 3.
    setenv("TZ", "America/New_York", 1);
    tzset();
    EXPECT_EQ(run({"--history"}), 0);
    EXPECT_EQ(out.substr(out.rfind("3  ")), "3  2024-03-05 09:07  Baker at Crumb\n")
        << "local time";
    // Restored here because the destructor leaves TZ alone.
    setenv("TZ", "UTC", 1);
    tzset();
}

TEST_F(ComposeHistory, ALetterEditedInTheAppIsMarkedAndPrintedAsEdited) {
    store(1709647629, "Baker at Crumb", "Dear Crumb");
    store(1709734029, "Tailor", "Dear tailor");
    {
        // Scoped so this container is gone before runCompose opens the same file. front() is the
        // newest letter, Tailor, which is listed as 1.
        platform::NSPersistentContainer container(
            "Pennow", platform::host::makeSQLiteStore(home.path(), "Pennow"));
        container.loadPersistentStores({});
        shell::LetterHistory history(container.viewContext());
        const auto tailor = history.letters().front().id;
        ASSERT_TRUE(history.editLetter(tailor, "Dear tailor,\nI sew."));
        ASSERT_TRUE(container.viewContext().save());
    }
    EXPECT_EQ(run({"--history"}), 0) << err;
    // An edited letter keeps its stored time and gets " · edited" after it, while the other letter
    // is unchanged; --history 1 then prints the edited text.
    EXPECT_EQ(out,
              "1  2024-03-06 14:07 · edited  Tailor\n"
              "2  2024-03-05 14:07  Baker at Crumb\n");
    EXPECT_EQ(run({"--history", "1"}), 0);
    EXPECT_EQ(out, "Dear tailor,\nI sew.\n");
}

TEST_F(ComposeHistory, AStoreThatCannotBeReadIsReported) {
    testing_support::writeFile(home.path() / "Pennow.sqlite", "not a database, just text");
    EXPECT_EQ(run({"--history"}), 1);
    // The search for a colon starts at index 20, past the one ending "letterpad-compose" at index
    // 17. So only "cannot read the history" is fixed, and the detail after it is left unchecked.
    EXPECT_EQ(err.substr(0, err.find(':', 20)), "letterpad-compose: cannot read the history");
}

// The lambda names each generated test after UsageCase::name, so listings show no_args rather than
// an index. history_zero shows that numbering starts at 1. The last three cases fail on a file
// before anything is sent.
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
        UsageCase{"stray_argument",
                  {"letter.txt", "--cv", "a", "--jd", "b"},
                  "letterpad-compose: unexpected argument letter.txt"},
        UsageCase{"history_with_cv",
                  {"--history", "--cv", "a"},
                  "letterpad-compose: --cv excludes --history"},
        UsageCase{"history_not_a_number",
                  {"--history", "two"},
                  "letterpad-compose: --history takes a letter number from 1, got \"two\""},
        UsageCase{"history_zero",
                  {"--history", "0"},
                  "letterpad-compose: --history takes a letter number from 1, got \"0\""},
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
    // Each case starts from the same valid .docx CV, used for both --cv and --jd, and swaps in one
    // unusable file.
    testing_support::TempDir dir;
    const auto cv = dir.path() / "cv.docx";
    testing_support::writeFile(
        cv, testing_support::docx({testing_support::wordParagraph("Jane Doe"), {}, {}}));
    // line is the rest of the expected message after the quoted path, starting with the closing
    // quote.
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
        // args[3] is the value after --jd, so a job-description case replaces it; a comments case
        // appends --comments and its path instead.
        if (c.flag == "--jd") {
            args[3] = path.string();
        } else {
            args.insert(args.end(), {c.flag, path.string()});
        }
        std::ostringstream out, err;
        EXPECT_EQ(letterpad::runCompose(args, out, err), 2);
        EXPECT_EQ(out.str(), "");
        // Exactly one line on standard error, nothing on standard output and status 2 for each
        // case: a password-protected PDF, an empty text file, an unsupported format and a damaged
        // OpenDocument file.
        EXPECT_EQ(err.str(), "letterpad-compose: \"" + path.string() + c.line + "\n");
    }
}

}  // namespace
