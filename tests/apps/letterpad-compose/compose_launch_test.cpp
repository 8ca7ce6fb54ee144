/*
 * Drives letterpad::runCompose end to end with a throwaway data folder and no attestation key, so
 * each run stops at request verification, exits 1 and prints the verification sentence. The
 * compose helper sets and clears the environment around one call and splits standard error into
 * lines. storedIntroShowed reads the tour flag back from defaults.json. The tests check the
 * start-up log order, empty comments files, a tour flag that is kept, and a store file that is not
 * a database.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compose.h"
#include "support/temp_dir.h"

namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// Exact sentence written to standard output, with one line feed after it, when verification fails;
// every test here expects it because no key is set.
constexpr const char* kVerificationFailed =
    "There was an issue verifying the request. Please try again later.";

// Outcome of one compose call. status stays -1 only if runCompose is never reached, and errLines
// holds standard error split at line feeds, without the feeds.
struct ComposeRun {
    int status = -1;
    std::string out;
    std::vector<std::string> errLines;
};

// Runs the headless composer with its data under `home` and no attestation
// key, so the request ends at verification without any network.
ComposeRun compose(const TempDir& home, std::vector<std::string> more = {}) {
    // Set before the call and cleared after it, so runCompose sees this test's folder and later
    // tests start without it; the status is taken before the clearing.
    setenv("LETTERPAD_HOME", home.path().c_str(), 1);
    unsetenv("LETTERPAD_ATTESTATION_KEY_FILE");
    // Both inputs are rewritten inside home on every call, so a fresh TempDir is all a test needs.
    writeFile(home.path() / "in" / "cv.txt", "Jane Doe, engineer.");
    writeFile(home.path() / "in" / "jd.txt", "Engineer at Acme.");
    std::ostringstream out, err;
    ComposeRun run;
    std::vector<std::string> args = {"--cv", (home.path() / "in" / "cv.txt").string(), "--jd",
                                     (home.path() / "in" / "jd.txt").string()};
    // Extra flags follow --cv and --jd; for example {"--comments", path} makes six arguments in
    // all.
    args.insert(args.end(), more.begin(), more.end());
    run.status = letterpad::runCompose(args, out, err);
    unsetenv("LETTERPAD_HOME");
    run.out = out.str();
    // getline drops each line feed, so an entry such as "Ads service started" compares without
    // one; a last line with no feed still becomes an entry.
    std::istringstream lines(err.str());
    for (std::string line; std::getline(lines, line);) {
        run.errLines.push_back(line);
    }
    return run;
}

// Gives the stored introShowed value, or nullopt when defaults.json is not valid JSON or has no
// such key; parse runs with exceptions off, so bad text yields a discarded value instead of
// throwing.
std::optional<nlohmann::json> storedIntroShowed(const TempDir& home) {
    auto text = readFile(home.path() / "defaults.json");
    auto values = nlohmann::json::parse(text, nullptr, false);
    if (values.is_discarded() || !values.contains("introShowed")) {
        return std::nullopt;
    }
    return values["introShowed"];
}

TEST(ComposeLaunch, AFirstRunStartsTheAppDrivesTheComposerAndLeavesTheTourFlag) {
    TempDir home;
    ComposeRun run = compose(home);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, std::string(kVerificationFailed) + "\n");
    // Assert rather than expect, so the two indexed reads below never run past the end.
    ASSERT_GE(run.errLines.size(), 2u);
    EXPECT_EQ(run.errLines[0], "Ads service started");
    EXPECT_EQ(run.errLines[1], "Backend platform configured");
    // The verification line may come anywhere after the two start-up lines, so it is searched for
    // rather than indexed.
    EXPECT_NE(std::find(run.errLines.begin(), run.errLines.end(),
                        "letterpad-compose: letterpad could not verify this request with the "
                        "letter service"),
              run.errLines.end());
    // Saved at the move to the background.
    EXPECT_TRUE(std::filesystem::is_regular_file(home.path() / "Pennow.sqlite"));
    // A first run leaves the tour flag unset rather than writing false.
    EXPECT_EQ(storedIntroShowed(home), std::nullopt);
}

// Comments are optional, so a comments file with nothing in it is read as
// none: the letter is still asked for.
TEST(ComposeLaunch, ACommentsFileWithNoTextIsNoComments) {
    // The two inputs give the two wordings: "" gives "is empty." and " \n\t\n" gives "contains no
    // text.".
    for (const std::string text : {"", " \n\t\n"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        TempDir home;
        const auto notes = home.path() / "notes.txt";
        writeFile(notes, text);
        ComposeRun run = compose(home, {"--comments", notes.string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, std::string(kVerificationFailed) + "\n");
        ASSERT_FALSE(run.errLines.empty());
        // The warning is the first line, ahead of the start-up log, and the run still goes on to
        // verification and ends with status 1.
        EXPECT_EQ(run.errLines[0], "letterpad-compose: \"" + notes.string() + "\" " +
                                       (text.empty() ? "is empty." : "contains no text.") +
                                       " Writing the letter without comments.");
    }
}

TEST(ComposeLaunch, ALaterRunKeepsTheFinishedTour) {
    TempDir home;
    // Preset as if an earlier run had finished the tour; the check below shows that the run leaves
    // it true.
    writeFile(home.path() / "defaults.json", R"({"introShowed": true})");
    ComposeRun run = compose(home);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, std::string(kVerificationFailed) + "\n");
    EXPECT_EQ(storedIntroShowed(home), true);
}

TEST(ComposeLaunch, AStoreFileThatIsNotADatabaseIsReportedOnceAndKept) {
    TempDir home;
    writeFile(home.path() / "Pennow.sqlite", "my notes, not a database\n");
    ComposeRun run = compose(home);
    EXPECT_EQ(run.status, 1);
    const std::string report =
        "Unresolved error Error Domain=NSCocoaErrorDomain Code=259 \"The store file is not a "
        "database.\", {";
    // Counts exact matches, so a report repeated later in the run makes the count 2 and fails the
    // test.
    int reports = 0;
    for (const auto& line : run.errLines) {
        reports += line == report ? 1 : 0;
    }
    EXPECT_EQ(reports, 1);
    // The unreadable file is left byte for byte and is not replaced with a new store.
    EXPECT_EQ(readFile(home.path() / "Pennow.sqlite"), "my notes, not a database\n");
}

}  // namespace
