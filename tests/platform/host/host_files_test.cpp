// The host's files: user defaults written atomically and kept when corrupt,
// analytics as JSON lines, and where the data directory is.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <letterpad/platform/host/file_user_defaults.h>
#include <letterpad/platform/host/host_services.h>
#include <letterpad/platform/paths.h>
#include <letterpad/platform/testing/test_platform.h>
#include "support/temp_dir.h"

namespace {

using platform::host::FileUserDefaults;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// Stored values take precedence over registered defaults, and they survive a new instance reading
// the same file.
TEST(FileUserDefaults, StoresRegisteredUnderStoredAndSurvivesARestart) {
    TempDir dir;
    // The folder sub does not exist yet, so the first synchronize must create the parent folder.
    const auto file = dir.path() / "sub" / "defaults.json";
    {
        FileUserDefaults d(file);
        d.registerDefaults({{"introShowed", false}});
        EXPECT_FALSE(d.boolForKey("introShowed"));
        d.setBool(true, "introShowed");
        d.setString("2024-03-05 14:07:09", "last_review_date");
        // synchronize returns true only when the file was written.
        EXPECT_TRUE(d.synchronize());
    }
    FileUserDefaults again(file);
    // Registering false again after the restart must not hide the stored true.
    again.registerDefaults({{"introShowed", false}});
    EXPECT_TRUE(again.boolForKey("introShowed"));
    EXPECT_EQ(again.stringForKey("last_review_date"), "2024-03-05 14:07:09");
    // A key that is neither stored nor registered gives nullopt.
    EXPECT_EQ(again.stringForKey("missing"), std::nullopt);
    // Only the target file is left: the temporary one was renamed over it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()),
                            std::filesystem::directory_iterator{}),
              1);
}

TEST(FileUserDefaults, MovesACorruptFileAsideAndReportsItOnce) {
    platform::testing::TestPlatform p;
    // The three inputs are unparseable text, a JSON array and a JSON string; each one is treated
    // as "not a JSON object".
    for (const char* corrupt : {"{not json", "[1, 2]", "\"text\""}) {
        TempDir dir;
        const auto file = dir.path() / "defaults.json";
        writeFile(file, corrupt);
        // The debug output is cleared for each input, so exactly one line per corrupt file is
        // expected.
        p.debug.clear();
        FileUserDefaults d(file);
        // After moving the file aside, the instance starts empty, so the key reads as false.
        EXPECT_FALSE(d.boolForKey("introShowed"));
        ASSERT_EQ(p.debug.lines().size(), 1u) << corrupt;
        EXPECT_TRUE(p.debug.lines()[0].starts_with("User defaults file " + file.string() +
                                                   " is not a JSON object; moved to "));
        EXPECT_FALSE(std::filesystem::exists(file));
        bool kept = false;
        // The name of the moved file is not fixed, so the folder is searched for any file holding
        // the same bytes.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            kept = kept || readFile(entry.path()) == corrupt;
        }
        EXPECT_TRUE(kept) << "the corrupt bytes are kept beside";
    }
}

TEST(FileUserDefaults, AFailedWriteIsReportedAndNotSuccess) {
    platform::testing::TestPlatform p;
    TempDir dir;
    // A regular file where a folder is needed makes creating the parent folder fail.
    writeFile(dir.path() / "blocker", "a file where a folder should be");
    FileUserDefaults d(dir.path() / "blocker" / "defaults.json");
    d.setBool(true, "introShowed");
    // A failed write returns false and adds exactly one debug line.
    EXPECT_FALSE(d.synchronize());
    ASSERT_EQ(p.debug.lines().size(), 1u);
    EXPECT_TRUE(p.debug.lines()[0].starts_with("User defaults could not be written to "));
}

TEST(FileUserDefaults, AnInterruptedWritesTemporaryFileGoesAtTheNextStart) {
    platform::testing::TestPlatform p;
    TempDir dir;
    const auto file = dir.path() / "defaults.json";
    writeFile(file, R"({"introShowed": true})");
    // Leftovers are aged one hour back; the expected results show that only old temporary files
    // count as interrupted writes.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    struct Leftover {
        const char* name;
        bool removed;
    } leftovers[] = {
        {".defaults.json.a1B2c3", true},  // an interrupted write
        {".defaults.json.Zz9yX8", true},  // another
        {".defaults.json.abc", false},    // not a temporary name
        {".other.json.a1B2c3", false},    // another file's
        {"defaults.json.a1B2c3", false},  // not hidden
    };
    for (const auto& l : leftovers) {
        // Each leftover holds truncated JSON, so reading one by mistake would be visible.
        writeFile(dir.path() / l.name, "{\"introSh");
        std::filesystem::last_write_time(dir.path() / l.name, old);
    }
    // This one keeps its current time, so it must be left alone as a write still in progress.
    writeFile(dir.path() / ".defaults.json.Fresh1", "{");  // another process writing now

    FileUserDefaults d(file);
    // The real file is read correctly whatever temporary files lie beside it.
    EXPECT_TRUE(d.boolForKey("introShowed"));
    for (const auto& l : leftovers) {
        EXPECT_EQ(std::filesystem::exists(dir.path() / l.name), !l.removed) << l.name;
    }
    EXPECT_TRUE(std::filesystem::exists(dir.path() / ".defaults.json.Fresh1"));
    // Removing leftovers writes no debug lines.
    EXPECT_TRUE(p.debug.lines().empty());
}

TEST(FileAnalytics, AnEventThatCannotBeWrittenGivesOneDebugLine) {
    platform::testing::TestPlatform p;
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "analytics");
    // A full disk: every write to /dev/full fails with ENOSPC.
    std::filesystem::create_symlink("/dev/full", dir.path() / "analytics" / "backend.jsonl");
    // A place that cannot take a file: a folder in the file's way.
    std::filesystem::create_directories(dir.path() / "analytics" / "crash-reporting.jsonl");
    // Each analytics object writes to analytics/<name>.jsonl under the given folder.
    platform::host::FileBackendAnalytics backend(dir.path());
    platform::host::FileCrashReportingAnalytics crash(dir.path());

    // Every failed event gives its own line, so two failed backend events produce two identical
    // lines.
    backend.logEvent("Review", {{"Asked:", "First_Time"}});
    backend.logEvent("Review", {{"Asked:", "More"}});
    crash.logEvent("Review", nlohmann::json::array());
    const auto backendFile = (dir.path() / "analytics" / "backend.jsonl").string();
    const auto crashFile = (dir.path() / "analytics" / "crash-reporting.jsonl").string();
    // Each line ends with the system's text for the error that stopped the write.
    EXPECT_EQ(p.debug.lines(),
              (std::vector<std::string>{
                  "Analytics could not be written to " + backendFile + ": No space left on device",
                  "Analytics could not be written to " + backendFile + ": No space left on device",
                  "Analytics could not be written to " + crashFile + ": Is a directory"}));
}

TEST(FileAnalytics, AppendsOneJsonLinePerEventWithoutTheKey) {
    platform::testing::TestPlatform p;
    TempDir dir;
    platform::host::FileBackendAnalytics backend(dir.path());
    platform::host::FileCrashReportingAnalytics crash(dir.path());
    // The session line keeps the two settings (crash_reporting true, log_level 3) but not the key.
    crash.startSession("SECRETKEY00000000000", {true, 3});
    backend.logEvent("Review", {{"Asked:", "First_Time"}});
    crash.logEvent("Review", nlohmann::json::array({{"Asked:", "First_Time"}}));
    backend.logEvent("Review", {{"Asked:", "More"}});

    // Each line is parsed on its own, so each event must be exactly one JSON object per line.
    auto lines = [](const std::filesystem::path& f) {
        std::vector<nlohmann::json> out;
        std::istringstream in(readFile(f));
        for (std::string line; std::getline(in, line);) {
            out.push_back(nlohmann::json::parse(line));
        }
        return out;
    };
    auto b = lines(dir.path() / "analytics" / "backend.jsonl");
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0]["event"], "Review");
    EXPECT_EQ(b[0]["parameters"], (nlohmann::json{{"Asked:", "First_Time"}}));
    EXPECT_EQ(b[1]["parameters"]["Asked:"], "More");
    const std::string crashText = readFile(dir.path() / "analytics" / "crash-reporting.jsonl");
    // The session key must not appear anywhere in the written file.
    EXPECT_EQ(crashText.find("SECRETKEY"), std::string::npos);
    auto c = lines(dir.path() / "analytics" / "crash-reporting.jsonl");
    // The crash file holds the session line first and then the one event.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0]["crash_reporting"], true);
    EXPECT_EQ(c[0]["log_level"], 3);
    EXPECT_EQ(c[1]["attributes"], nlohmann::json::array({{"Asked:", "First_Time"}}));
}

// An empty LETTERPAD_HOME counts as unset; XDG_DATA_HOME gets /letterpad appended; with neither,
// HOME/.local/share/letterpad is used.
TEST(DataDirectory, PrefersLetterpadHomeThenXdgThenHome) {
    struct Case {
        const char* home;
        const char* xdg;
        const char* letterpad;
        const char* expected;
    };
    // Case 2 shows that an empty LETTERPAD_HOME falls through to XDG; case 3 unsets both
    // variables, leaving only HOME.
    for (const Case& c : {Case{"/h", "/x", "/l", "/l"}, Case{"/h", "/x", "", "/x/letterpad"},
                          Case{"/h", nullptr, nullptr, "/h/.local/share/letterpad"}}) {
        setenv("HOME", c.home, 1);
        c.xdg ? setenv("XDG_DATA_HOME", c.xdg, 1) : unsetenv("XDG_DATA_HOME");
        c.letterpad ? setenv("LETTERPAD_HOME", c.letterpad, 1) : unsetenv("LETTERPAD_HOME");
        EXPECT_EQ(platform::dataDirectory(), c.expected);
    }
    // These are unset so that later tests in the process see no leftover data folder.
    unsetenv("LETTERPAD_HOME");
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
