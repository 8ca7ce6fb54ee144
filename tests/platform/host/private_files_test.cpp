// The app's files hold CVs, letters and preferences: only their owner may
// read them. Made so at creation, and mended when an older version (or a
// restored backup) left them readable by others.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <letterpad/platform/host/file_user_defaults.h>
#include <letterpad/platform/host/host_services.h>
#include <letterpad/platform/host/private_files.h>
#include <letterpad/platform/host/sqlite_store.h>
#include <letterpad/platform/testing/test_platform.h>
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeFile;

// The permission bits, as `ls -l` shows them in octal.
unsigned mode(const fs::path& path) {
    // The zero-initialised stat buffer is returned unchanged if lstat fails.
    struct stat st {};
    // lstat reports a symlink's own bits rather than those of its target.
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    return st.st_mode & 07777;
}

// Opening, inserting one object and saving makes the database file and any side files exist, so
// their modes can be checked.
void openStore(const fs::path& directory) {
    platform::NSPersistentContainer container(
        "Pennow", platform::host::sqliteStoreFactory(directory)("Pennow"));
    std::optional<platform::Error> failure;
    container.loadPersistentStores(
        [&](const platform::NSPersistentStoreDescription&,
            const std::optional<platform::Error>& error) { failure = error; });
    // The message is built only when the assertion fails, that is, when failure holds an error.
    ASSERT_FALSE(failure) << failure->localizedDescription;
    container.viewContext().insertObject("Letter", {{"letter", "Dear reader"}});
    ASSERT_TRUE(container.viewContext().save().has_value());
}

// A process umask that would leave new files readable by everyone.
class OpenUmask : public ::testing::Test {
  protected:
    // With a umask of 022, a new file is 0644 and a new folder 0755 unless the code chooses
    // tighter modes; the old umask is restored so other tests are unaffected.
    OpenUmask() : previous_(::umask(022)) {}
    ~OpenUmask() override { ::umask(previous_); }

  private:
    mode_t previous_;
};

using PrivateFiles = OpenUmask;

TEST_F(PrivateFiles, TheStoreAndItsFolderAreMadeOwnerOnly) {
    TempDir dir;
    const auto data = dir.path() / "share" / "letterpad";
    openStore(data);
    // The store is 0600 even though the umask would allow 0644.
    EXPECT_EQ(mode(data / "Pennow.sqlite"), 0600u);
    EXPECT_EQ(mode(data), 0700u);
    EXPECT_EQ(mode(dir.path() / "share"), 0755u) << "folders above are not the app's";
    // Every side file in the folder, such as a journal, must have no group or other bits.
    for (const auto& entry : fs::directory_iterator(data)) {
        EXPECT_EQ(mode(entry.path()) & 077u, 0u) << entry.path();
    }
}

TEST_F(PrivateFiles, AStoreLeftReadableIsMendedWhenOpened) {
    TempDir dir;
    openStore(dir.path());
    // perms::all with replace sets the folder to 0777.
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::replace);
    fs::permissions(dir.path() / "Pennow.sqlite", static_cast<fs::perms>(0644),
                    fs::perm_options::replace);
    // An empty journal left readable by group stands in for the files a crashed run leaves behind.
    writeFile(dir.path() / "Pennow.sqlite-journal", "");
    fs::permissions(dir.path() / "Pennow.sqlite-journal", static_cast<fs::perms>(0664),
                    fs::perm_options::replace);
    openStore(dir.path());
    EXPECT_EQ(mode(dir.path()), 0700u);
    EXPECT_EQ(mode(dir.path() / "Pennow.sqlite"), 0600u);
    // SQLite may delete the journal on open, so either outcome is accepted: the journal is gone,
    // or it is owner-only.
    EXPECT_FALSE(fs::exists(dir.path() / "Pennow.sqlite-journal") &&
                 (mode(dir.path() / "Pennow.sqlite-journal") & 077u) != 0);
}

TEST_F(PrivateFiles, AStoreItsOwnerMadeReadOnlyStaysReadOnlyForThem) {
    TempDir dir;
    const auto file = dir.path() / "notes";
    writeFile(file, "x");
    // A 0444 file becomes 0400: only group and other bits are cleared, and owner write is not
    // added back.
    fs::permissions(file, static_cast<fs::perms>(0444), fs::perm_options::replace);
    platform::host::keepOwnerOnly(file);
    EXPECT_EQ(mode(file), 0400u);
    // A missing path is neither an error nor created.
    platform::host::keepOwnerOnly(dir.path() / "missing");
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST_F(PrivateFiles, DefaultsAndAnalyticsAreOwnerOnlyAndMended) {
    platform::testing::TestPlatform p;
    TempDir dir;
    const auto data = dir.path() / "letterpad";
    {
        // The data folder does not exist yet, so creating it is part of writing the defaults.
        platform::host::FileUserDefaults defaults(data / "defaults.json");
        defaults.setBool(true, "introShowed");
        ASSERT_TRUE(defaults.synchronize());
    }
    platform::host::FileBackendAnalytics backend(data);
    backend.logEvent("Review", {{"Asked:", "More"}});
    EXPECT_EQ(mode(data), 0700u);
    EXPECT_EQ(mode(data / "defaults.json"), 0600u);
    EXPECT_EQ(mode(data / "analytics"), 0700u);
    EXPECT_EQ(mode(data / "analytics" / "backend.jsonl"), 0600u);

    // As an older version left them.
    for (const auto& path : {data, data / "analytics"}) {
        fs::permissions(path, static_cast<fs::perms>(0755), fs::perm_options::replace);
    }
    for (const auto& path : {data / "defaults.json", data / "analytics" / "backend.jsonl"}) {
        fs::permissions(path, static_cast<fs::perms>(0644), fs::perm_options::replace);
    }
    // Reopening the defaults mends the data folder and the defaults file; the analytics folder and
    // file are mended only when the new analytics object writes.
    platform::host::FileUserDefaults reopened(data / "defaults.json");
    EXPECT_TRUE(reopened.boolForKey("introShowed"));
    EXPECT_EQ(mode(data), 0700u);
    EXPECT_EQ(mode(data / "defaults.json"), 0600u);
    platform::host::FileBackendAnalytics again(data);
    again.logEvent("Review", {{"Asked:", "More"}});
    EXPECT_EQ(mode(data / "analytics"), 0700u);
    EXPECT_EQ(mode(data / "analytics" / "backend.jsonl"), 0600u);
}

}  // namespace
