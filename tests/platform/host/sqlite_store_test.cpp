/*
 * Checks the SQLite store behind NSPersistentContainer. open() builds a container over a folder
 * through sqliteStoreFactory, loads it, and keeps the description and error from the load
 * callback. The tests cover creating the file, saving and reopening, refusing non-database and
 * foreign files without changing their bytes, migrating a version 1 schema to version 2, refusing
 * a later version, unusable data folders, and conflicts between two containers open on the same
 * file. The sql helper plays another program, reading and changing the file directly.
 */
#include <letterpad/platform/host/sqlite_store.h>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "support/temp_dir.h"

namespace {

using platform::Error;
using platform::NSManagedObject;
using platform::NSPersistentContainer;
using platform::NSPersistentStoreDescription;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// The container is held by pointer so that Opened can be returned by value; tests put it in braces
// so it is gone before the file is read or reopened.
struct Opened {
    std::unique_ptr<NSPersistentContainer> container;
    NSPersistentStoreDescription description;
    std::optional<Error> error;
};

// The callback's results are read after loadPersistentStores returns, so this relies on the load
// answering before it returns.
Opened open(const std::filesystem::path& directory) {
    Opened opened;
    opened.container = std::make_unique<NSPersistentContainer>(
        "Pennow", platform::host::sqliteStoreFactory(directory)("Pennow"));
    opened.container->loadPersistentStores(
        [&](const NSPersistentStoreDescription& d, const std::optional<Error>& e) {
            opened.description = d;
            opened.error = e;
        });
    return opened;
}

TEST(SQLiteStore, CreatesTheStoreNamedAfterTheModelInANewDataDirectory) {
    TempDir dir;
    const auto data = dir.path() / "a" / "letterpad";
    Opened opened = open(data);
    ASSERT_FALSE(opened.error) << opened.error->localizedDescription;
    EXPECT_EQ(opened.description,
              (NSPersistentStoreDescription{"SQLite", (data / "Pennow.sqlite").string()}));
    EXPECT_TRUE(std::filesystem::is_regular_file(data / "Pennow.sqlite"));
}

TEST(SQLiteStore, SavedChangesSurviveReopening) {
    TempDir dir;
    platform::NSManagedObjectID kept = 0;
    {
        Opened opened = open(dir.path());
        auto& context = opened.container->viewContext();
        // The non-ASCII text checks that UTF-8 values come back unchanged.
        kept = context.insertObject("Note", {{"text", "héllo"}, {"title", "t"}});
        auto dropped = context.insertObject("Note", {{"text", "bye"}});
        // An object with no values must still be stored and come back.
        context.insertObject("Other");
        ASSERT_TRUE(context.save());
        context.setValue(kept, "text", "changed");
        context.deleteObject(dropped);
        // The second save writes the update and the delete together.
        ASSERT_TRUE(context.save());
        // A successful save leaves no pending changes.
        EXPECT_FALSE(context.hasChanges());
    }
    Opened reopened = open(dir.path());
    ASSERT_FALSE(reopened.error);
    auto& context = reopened.container->viewContext();
    EXPECT_EQ(
        context.objects("Note"),
        (std::vector<NSManagedObject>{{kept, "Note", {{"text", "changed"}, {"title", "t"}}}}));
    EXPECT_EQ(context.objects("Other").size(), 1u);
    // New objects continue after the stored ones.
    EXPECT_GT(context.insertObject("Note"), kept + 1);
}

struct BadFileCase {
    std::string name;
    std::string content;
    long code;
    std::string description;
};

void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.name;
}

class SQLiteStoreBadFile : public ::testing::TestWithParam<BadFileCase> {};

// For a file that is not a database: the error names the file in NSFilePath, the store counts as
// not loaded, saving fails, and the bytes on disk stay as written.
TEST_P(SQLiteStoreBadFile, IsReportedAndLeftUntouched) {
    const BadFileCase& c = GetParam();
    TempDir dir;
    const auto file = dir.path() / "Pennow.sqlite";
    writeFile(file, c.content);

    Opened opened = open(dir.path());
    ASSERT_TRUE(opened.error);
    EXPECT_EQ(opened.error->domain, "NSCocoaErrorDomain");
    EXPECT_EQ(opened.error->code, c.code);
    EXPECT_EQ(opened.error->localizedDescription, c.description);
    EXPECT_EQ(opened.error->userInfo.at("NSFilePath"), file.string());
    EXPECT_FALSE(opened.container->storeLoaded());

    // Inserting is still accepted in memory, but the save that follows must fail.
    opened.container->viewContext().insertObject("Note");
    EXPECT_FALSE(opened.container->viewContext().save());
    EXPECT_EQ(readFile(file), c.content);
}

// The two cases are short text and 8192 bytes of text; both get the same code and message, so the
// size of the file does not change the answer.
INSTANTIATE_TEST_SUITE_P(Files, SQLiteStoreBadFile,
                         ::testing::Values(BadFileCase{"ShortText", "not a database\n", 259,
                                                       "The store file is not a database."},
                                           BadFileCase{"LongText", std::string(8192, 'x'), 259,
                                                       "The store file is not a database."}),
                         [](const ::testing::TestParamInfo<BadFileCase>& info) {
                             return info.param.name;
                         });

TEST(SQLiteStore, LeavesADatabaseOfAnotherApplicationAlone) {
    TempDir dir;
    const auto file = dir.path() / "Pennow.sqlite";
    {
        // Made with our own store, then turned into someone else's database.
        Opened opened = open(dir.path());
        ASSERT_FALSE(opened.error);
    }
    {
        // Loading the store directly a second time keeps the file a complete database before its
        // bytes are copied.
        auto other = platform::host::makeSQLiteStore(dir.path(), "Pennow");
        ASSERT_TRUE(other->load());
    }
    const std::string before = readFile(file);
    // Overwrite the application ID in the header (offset 68, big-endian).
    std::string foreign = before;
    // Changing one byte of the application ID makes the file a valid database that belongs to
    // another program.
    foreign[68] = 'X';
    writeFile(file, foreign);

    Opened opened = open(dir.path());
    ASSERT_TRUE(opened.error);
    EXPECT_EQ(opened.error->code, platform::kNSPersistentStoreIncompatibleVersionHashError);
    EXPECT_EQ(opened.error->localizedDescription, "The store is not compatible with the model.");
    // The refused file keeps its bytes, so another program's data is never rewritten.
    EXPECT_EQ(readFile(file), foreign);
}

// Runs SQL on a database file as another program would; the first row's
// first column, as text, of the last statement that returns one.
std::string sql(const std::filesystem::path& file, const std::string& statements) {
    // Errors from open, exec and close are not checked; sqlite3_open creates the file if it is
    // absent.
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    std::string result;
    sqlite3_exec(
        db, statements.c_str(),
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) = values[0] ? values[0] : "NULL";
            return 0;
        },
        &result, nullptr);
    sqlite3_close(db);
    return result;
}

TEST(SQLiteStore, AStoreOfTheFirstVersionIsMigratedWithItsObjects) {
    TempDir dir;
    const auto file = dir.path() / "Pennow.sqlite";
    // Hand-builds a version 1 file: objects and values with no link between them, the store's
    // application ID, user_version 1, and a value for object 9, which does not exist.
    sql(file,
        "CREATE TABLE ZOBJECT (Z_PK INTEGER PRIMARY KEY, ZENTITY TEXT NOT NULL);"
        "CREATE INDEX ZOBJECT_ZENTITY ON ZOBJECT (ZENTITY);"
        "CREATE TABLE ZVALUE (Z_OBJECT INTEGER NOT NULL, ZKEY TEXT NOT NULL, ZVALUE TEXT NOT NULL,"
        " PRIMARY KEY (Z_OBJECT, ZKEY));"
        "PRAGMA application_id = 1282691172; PRAGMA user_version = 1;"
        "INSERT INTO ZOBJECT VALUES (1, 'Note'), (2, 'Note');"
        "INSERT INTO ZVALUE VALUES (1, 'text', 'kept'), (2, 'text', 'second'),"
        " (9, 'text', 'orphan');");
    {
        Opened opened = open(dir.path());
        // description() gives the full error text if loading fails.
        ASSERT_FALSE(opened.error) << opened.error->description();
        auto& context = opened.container->viewContext();
        auto notes = context.objects("Note");
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[0], (NSManagedObject{1, "Note", {{"text", "kept"}}}));
        EXPECT_EQ(notes[1], (NSManagedObject{2, "Note", {{"text", "second"}}}));
        // The next ID follows the highest stored one, 2.
        EXPECT_EQ(context.insertObject("Note", {{"text", "new"}}), 3) << "IDs go on";
        context.deleteObject(2);
        ASSERT_TRUE(context.save());
    }
    // Saving after the migration leaves user_version at 2.
    EXPECT_EQ(sql(file, "PRAGMA user_version"), "2");
    // Ordered by object, only kept (object 1) and new (object 3) remain: object 2's value went
    // with its delete.
    EXPECT_EQ(sql(file,
                  "SELECT group_concat(ZVALUE, ',') FROM (SELECT ZVALUE FROM ZVALUE"
                  " ORDER BY Z_OBJECT)"),
              "kept,new")
        << "the orphan value went in the migration";
    // A value now belongs to its object, whoever deletes the object.
    sql(file, "PRAGMA foreign_keys = ON; DELETE FROM ZOBJECT WHERE Z_PK = 1;");
    // One value is left, object 3's: deleting object 1 removed its value too, so the migrated
    // schema ties each value to its object with a cascading delete.
    EXPECT_EQ(sql(file, "SELECT COUNT(*) FROM ZVALUE"), "1");

    Opened again = open(dir.path());
    ASSERT_FALSE(again.error);
    // A fresh open sees the outside delete and keeps only object 3.
    EXPECT_EQ(again.container->viewContext().objects("Note"),
              (std::vector<NSManagedObject>{{3, "Note", {{"text", "new"}}}}));
}

TEST(SQLiteStore, AStoreOfALaterVersionIsRefusedAndLeftAlone) {
    TempDir dir;
    const auto file = dir.path() / "Pennow.sqlite";
    {
        Opened opened = open(dir.path());
        ASSERT_FALSE(opened.error);
    }
    // user_version 3 is past the version this store knows, 2.
    sql(file, "PRAGMA user_version = 3;");
    const std::string before = readFile(file);
    Opened opened = open(dir.path());
    ASSERT_TRUE(opened.error);
    EXPECT_EQ(opened.error->code, platform::kNSPersistentStoreIncompatibleVersionHashError);
    // The refused file keeps its bytes.
    EXPECT_EQ(readFile(file), before);
}

TEST(SQLiteStore, ReportsADataDirectoryThatCannotBeCreated) {
    TempDir dir;
    writeFile(dir.path() / "plain-file", "x");
    // The data folder would have to be made inside a regular file, so it cannot be created.
    Opened opened = open(dir.path() / "plain-file" / "letterpad");
    ASSERT_TRUE(opened.error);
    EXPECT_EQ(opened.error->code, platform::kNSPersistentStoreOpenError);
    EXPECT_EQ(opened.error->localizedDescription, "The persistent store could not be opened.");
    EXPECT_TRUE(
        opened.error->userInfo.at("reason").starts_with("Cannot create the data directory "));
    // The blocking file is left as it was.
    EXPECT_EQ(readFile(dir.path() / "plain-file"), "x");
}

TEST(SQLiteStore, ReportsAnUnwritableDataDirectory) {
    // root ignores permission bits, so the folder would stay writable.
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    TempDir dir;
    // Without a replace option this sets the folder to owner read and execute only, so no file can
    // be created in it.
    std::filesystem::permissions(
        dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    Opened opened = open(dir.path());
    ASSERT_TRUE(opened.error);
    EXPECT_EQ(opened.error->code, platform::kNSPersistentStoreOpenError);
    EXPECT_EQ(opened.error->localizedDescription, "The persistent store could not be opened.");
}

TEST(SQLiteStore, AnotherWritersObjectIsNeverOverwritten) {
    TempDir dir;
    // Both containers load before either saves, so each one starts from the same empty store.
    Opened first = open(dir.path());
    Opened second = open(dir.path());
    ASSERT_FALSE(first.error);
    ASSERT_FALSE(second.error);

    auto id = first.container->viewContext().insertObject("Note", {{"text", "first"}});
    ASSERT_TRUE(first.container->viewContext().save());
    // The second context was loaded before and picks the same ID.
    EXPECT_EQ(second.container->viewContext().insertObject("Note", {{"text", "second"}}), id);

    // The second save finds a stored object with its ID and fails with a conflict; its changes
    // stay pending instead of being dropped.
    auto saved = second.container->viewContext().save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, platform::kNSPersistentStoreSaveConflictsError);
    EXPECT_EQ(saved.error().localizedDescription, "The store could not be saved.");
    EXPECT_TRUE(second.container->viewContext().hasChanges());
    // A fresh open shows that the first writer's object was not replaced.
    EXPECT_EQ(open(dir.path()).container->viewContext().objects("Note"),
              (std::vector<NSManagedObject>{{id, "Note", {{"text", "first"}}}}));
}

// One failing change in a save rolls back every change in it.
TEST(SQLiteStore, SavesAllChangesOrNone) {
    TempDir dir;
    Opened first = open(dir.path());
    auto shared = first.container->viewContext().insertObject("Note", {{"text", "v1"}});
    ASSERT_TRUE(first.container->viewContext().save());

    Opened second = open(dir.path());
    auto& context = second.container->viewContext();
    ASSERT_EQ(context.objects("Note").size(), 1u);
    // The first writer deletes the object after the second one has loaded it.
    first.container->viewContext().deleteObject(shared);
    ASSERT_TRUE(first.container->viewContext().save());

    // The new insert would be fine on its own; it must still not be written.
    context.insertObject("Note", {{"text", "new"}});
    context.setValue(shared, "text", "v2");
    auto saved = context.save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, platform::kNSPersistentStoreSaveConflictsError);
    EXPECT_EQ(saved.error().userInfo.at("reason"),
              "Object 1 was removed from the store by another writer.");
    // The store is empty: the deleted object stayed gone and the insert was not kept either.
    EXPECT_TRUE(open(dir.path()).container->viewContext().objects("Note").empty());
}

}  // namespace
