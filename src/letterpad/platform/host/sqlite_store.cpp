/*
 * Implements the persistent store on an SQLite file with two tables: objects (ID and entity name)
 * and their key/value pairs. load must come first. It creates the directory and file owner-only,
 * checks the header to tell a new file, one of our stores or a foreign file apart, and then either
 * creates the schema or migrates an older one in a single transaction. It turns on foreign keys
 * and sets the next object ID. Until load has succeeded, fetch and apply fail with "Not loaded."
 * apply writes inserts, then updates, then deletes inside one write transaction and rolls the
 * whole save back on the first error. Every failure becomes an Error that carries the file path, a
 * reason and, when a handle exists, the SQLite extended code.
 */
#include <letterpad/platform/host/sqlite_store.h>

#include <fcntl.h>
#include <unistd.h>

#include <letterpad/platform/host/private_files.h>

#include <sqlite3.h>

#include <cstdint>
#include <iterator>
#include <system_error>
#include <utility>

namespace platform::host {

namespace {

// Marks a database as ours in its header ("LtPd"), so that a database of any
// other application is never taken for a store and written to.
constexpr std::int32_t kApplicationID = 0x4C745064;
// Stored in the header's user_version. load rejects anything above this value and migrates
// anything below it.
constexpr int kSchemaVersion = 2;

// Version 2: a value belongs to its object (deleting the object deletes its
// values, whoever deletes it).
constexpr const char* kSchema =
    "CREATE TABLE ZOBJECT (Z_PK INTEGER PRIMARY KEY, ZENTITY TEXT NOT NULL);"
    "CREATE INDEX ZOBJECT_ZENTITY ON ZOBJECT (ZENTITY);"
    "CREATE TABLE ZVALUE (Z_OBJECT INTEGER NOT NULL REFERENCES ZOBJECT (Z_PK) ON DELETE CASCADE,"
    " ZKEY TEXT NOT NULL, ZVALUE TEXT NOT NULL, PRIMARY KEY (Z_OBJECT, ZKEY));"
    "PRAGMA application_id = 1282691172;"
    "PRAGMA user_version = 2;";

// Each step takes a store of version (index + 1) to the next, inside the
// transaction that checked the version; values without an object (which
// version 1 could leave behind) are dropped on the way.
constexpr const char* kMigrations[] = {
    "CREATE TABLE ZVALUE_2 (Z_OBJECT INTEGER NOT NULL REFERENCES ZOBJECT (Z_PK) ON DELETE CASCADE,"
    " ZKEY TEXT NOT NULL, ZVALUE TEXT NOT NULL, PRIMARY KEY (Z_OBJECT, ZKEY));"
    "INSERT INTO ZVALUE_2 (Z_OBJECT, ZKEY, ZVALUE) SELECT v.Z_OBJECT, v.ZKEY, v.ZVALUE"
    " FROM ZVALUE v JOIN ZOBJECT o ON o.Z_PK = v.Z_OBJECT;"
    "DROP TABLE ZVALUE;"
    "ALTER TABLE ZVALUE_2 RENAME TO ZVALUE;"
    "PRAGMA user_version = 2;",
};
// There is one migration step per version after the first, so adding a version without adding its
// step fails to compile.
static_assert(std::size(kMigrations) == kSchemaVersion - 1);
static_assert(kApplicationID == 1282691172);

// sqlite3_close_v2 accepts a null handle, so an empty Database closes nothing.
struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Not thread-safe: the handle, nextID_ and the statements are used with no lock.
class SQLiteStore final : public PersistentStore {
  public:
    SQLiteStore(std::filesystem::path directory, std::filesystem::path file)
        : directory_(std::move(directory)), file_(std::move(file)) {}

    // Reports the type and the file path only; nothing here touches the database.
    NSPersistentStoreDescription description() const override { return {"SQLite", file_.string()}; }

    std::expected<void, Error> load() override;
    std::expected<std::vector<NSManagedObject>, Error> fetch(
        const std::string& entityName) override;
    // IDs are handed out from memory and are not written until apply inserts the object. If
    // another connection has meanwhile used the same ID, that insert fails as a save conflict.
    NSManagedObjectID nextObjectID() override { return nextID_++; }
    std::expected<void, Error> apply(const NSSaveChanges& changes) override;

  private:
    Error error(long code, std::string description, std::string reason) const;
    Error sqliteError(long code, std::string description) const;
    std::expected<Statement, Error> prepare(const char* sql, long code,
                                            const std::string& description);
    std::expected<void, Error> execute(const char* sql, long code, const std::string& description);
    std::expected<void, Error> writeValues(const NSManagedObject& object);
    std::expected<void, Error> applyInTransaction(const NSSaveChanges& changes);
    // Creates the schema (from version 0) or migrates to the current one,
    // all in one transaction.
    std::expected<void, Error> upgrade(std::int64_t from);

    std::filesystem::path directory_;
    std::filesystem::path file_;
    // Null until load succeeds, and reset again on any failure during load, so a later load
    // retries from the start.
    Database db_;
    // Set by load to one past the highest stored ID; it starts at 1 for an empty store.
    NSManagedObjectID nextID_ = 1;
};

// Every error names the store file. The reason is the text that callers or SQLite supply.
Error SQLiteStore::error(long code, std::string description, std::string reason) const {
    return Error{kNSCocoaErrorDomain,
                 code,
                 std::move(description),
                 {{"NSFilePath", file_.string()}, {"reason", std::move(reason)}}};
}

// Takes its reason from the handle's last error message, so it must be called before any further
// SQLite call on the handle replaces that message.
Error SQLiteStore::sqliteError(long code, std::string description) const {
    Error e = error(code, std::move(description), db_ ? sqlite3_errmsg(db_.get()) : "no database");
    if (db_) {
        e.userInfo["NSSQLiteErrorDomain"] = std::to_string(sqlite3_extended_errcode(db_.get()));
    }
    return e;
}

std::expected<Statement, Error> SQLiteStore::prepare(const char* sql, long code,
                                                     const std::string& description) {
    sqlite3_stmt* raw = nullptr;
    // On failure raw may still be set, so it is finalized at once; finalizing a null statement
    // does nothing.
    if (sqlite3_prepare_v2(db_.get(), sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return std::unexpected(sqliteError(code, description));
    }
    return Statement(raw);
}

std::expected<void, Error> SQLiteStore::execute(const char* sql, long code,
                                                const std::string& description) {
    // sqlite3_exec runs each statement in the text in turn, which is how the whole multi-statement
    // schema or a migration runs in one call.
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return std::unexpected(sqliteError(code, description));
    }
    return {};
}

std::expected<void, Error> SQLiteStore::upgrade(std::int64_t from) {
    // The same message is used for every failure of the upgrade; only the reason in the error
    // differs.
    const std::string failed = from == 0 ? "The persistent store could not be opened."
                                         : "The store could not be migrated to the model.";
    // IMMEDIATE takes the write lock before the version is read again, so no other connection can
    // change the version between the check and the writes. Waiting for the lock is bounded by the
    // busy timeout set in load.
    if (auto begun = execute("BEGIN IMMEDIATE", kNSPersistentStoreOpenError, failed); !begun) {
        return begun;
    }
    // Another process may have created or migrated the store meanwhile.
    std::int64_t current = -1;
    // If the version cannot be read, current stays -1. That matches neither from nor
    // kSchemaVersion, so the upgrade fails as "changed version" and is rolled back.
    if (auto version = prepare("SELECT user_version FROM pragma_user_version",
                               kNSPersistentStoreOpenError, failed);
        version && sqlite3_step(version->get()) == SQLITE_ROW) {
        current = sqlite3_column_int64(version->get(), 0);
    }
    std::expected<void, Error> done;
    // A store found empty at load gets the full schema, which already writes the current version;
    // no migrations run after it.
    if (current == 0 && from == 0) {
        done = execute(kSchema, kNSPersistentStoreOpenError, failed);
    } else if (current == from) {
        // Steps run from the stored version upward. For example, from 1: step 1 runs
        // kMigrations[0] and stops at 2. The loop ends early once a step fails.
        for (auto step = current; step < kSchemaVersion && done; ++step) {
            done = execute(kMigrations[step - 1], kNSPersistentStoreOpenError, failed);
        }
    } else if (current != kSchemaVersion) {
        done = std::unexpected(error(kNSPersistentStoreOpenError, failed,
                                     "The store changed version while it was opened."));
    }
    if (done) {
        done = execute("COMMIT", kNSPersistentStoreOpenError, failed);
    }
    if (!done) {
        // This ROLLBACK also covers a failed COMMIT, so a half-migrated store is never left
        // behind.
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return done;
}

std::expected<void, Error> SQLiteStore::load() {
    // Loading again after success does nothing and keeps the same connection and next ID.
    if (db_) {
        return {};
    }
    const std::string openFailed = "The persistent store could not be opened.";
    std::error_code ec = makePrivateDirectory(directory_);
    if (ec) {
        return std::unexpected(
            error(kNSPersistentStoreOpenError, openFailed,
                  "Cannot create the data directory " + directory_.string() + ": " + ec.message()));
    }
    // The store is made 0600 before SQLite sees it (SQLite would create it
    // 0644), and its journals follow the store's mode; files left wider by
    // an older version are mended.
    if (const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        fd >= 0) {
        ::close(fd);
    }
    // The journal files of an earlier session may exist beside the store, so each one is narrowed
    // too.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        keepOwnerOnly(file_.string() + suffix);
    }
    sqlite3* raw = nullptr;
    int rc =
        sqlite3_open_v2(file_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The handle is adopted even on failure, because SQLite can return one along with an error and
    // the error message is read from it before it is closed.
    db_.reset(raw);
    if (rc != SQLITE_OK) {
        Error e = sqliteError(kNSPersistentStoreOpenError, openFailed);
        db_.reset();
        return std::unexpected(std::move(e));
    }
    // Makes errors report extended codes. sqliteError records the extended code, and
    // applyInTransaction masks it back to the primary code.
    sqlite3_extended_result_codes(db_.get(), 1);
    // A store locked by another connection is waited on for up to 2000 ms before a statement fails
    // as busy.
    sqlite3_busy_timeout(db_.get(), 2000);
    auto fail = [this](Error e) -> std::expected<void, Error> {
        db_.reset();
        return std::unexpected(std::move(e));
    };
    // A store that opens only for reading is refused now, instead of failing at the first save.
    if (sqlite3_db_readonly(db_.get(), "main") == 1) {
        return fail(error(kNSPersistentStoreOpenError, openFailed, "The store file is read-only."));
    }

    // Reading the header is what tells a database from any other file.
    auto header = prepare(
        "SELECT (SELECT application_id FROM pragma_application_id),"
        " (SELECT user_version FROM pragma_user_version),"
        " (SELECT COUNT(*) FROM sqlite_master)",
        kNSFileReadCorruptFileError, "The store file is not a database.");
    if (!header) {
        return fail(std::move(header.error()));
    }
    if (sqlite3_step(header->get()) != SQLITE_ROW) {
        return fail(sqliteError(kNSFileReadCorruptFileError, "The store file is not a database."));
    }
    const std::int64_t applicationID = sqlite3_column_int64(header->get(), 0);
    const std::int64_t version = sqlite3_column_int64(header->get(), 1);
    const std::int64_t tables = sqlite3_column_int64(header->get(), 2);
    // Reset here so that this statement is no longer active while the upgrade and the later
    // statements run on the same connection.
    header->reset();

    // A file just created by the open above, or by SQLite, has all three values at zero. A file
    // with tables but no application ID is not empty, so the next check refuses it.
    const bool empty = applicationID == 0 && version == 0 && tables == 0;
    // For example, our application ID with version 1 goes on to be migrated, version 3 is refused,
    // and another application's ID is refused at any version.
    if (!empty && (applicationID != kApplicationID || version < 1 || version > kSchemaVersion)) {
        return fail(error(kNSPersistentStoreIncompatibleVersionHashError,
                          "The store is not compatible with the model.",
                          "The database belongs to another application or version."));
    }
    if (empty || version < kSchemaVersion) {
        if (auto made = upgrade(empty ? 0 : version); !made) {
            return fail(std::move(made.error()));
        }
    }
    if (auto on = execute("PRAGMA foreign_keys = ON", kNSPersistentStoreOpenError, openFailed);
        !on) {
        return fail(std::move(on.error()));
    }

    // COALESCE gives 0 for an empty table, so the first ID is 1; if the highest stored ID is 41,
    // the next one is 42.
    auto next = prepare("SELECT COALESCE(MAX(Z_PK), 0) + 1 FROM ZOBJECT",
                        kNSPersistentStoreOpenError, openFailed);
    if (!next) {
        return fail(std::move(next.error()));
    }
    if (sqlite3_step(next->get()) != SQLITE_ROW) {
        return fail(sqliteError(kNSPersistentStoreOpenError, openFailed));
    }
    nextID_ = sqlite3_column_int64(next->get(), 0);
    return {};
}

std::expected<std::vector<NSManagedObject>, Error> SQLiteStore::fetch(
    const std::string& entityName) {
    const std::string failed = "The store could not be read.";
    if (!db_) {
        return std::unexpected(error(kNSPersistentStoreOpenError, failed, "Not loaded."));
    }
    // The LEFT JOIN keeps objects that have no values, as one row whose key is NULL. ORDER BY Z_PK
    // keeps each object's rows together, which the grouping below relies on.
    auto statement = prepare(
        "SELECT o.Z_PK, v.ZKEY, v.ZVALUE FROM ZOBJECT o LEFT JOIN ZVALUE v ON v.Z_OBJECT = o.Z_PK"
        " WHERE o.ZENTITY = ?1 ORDER BY o.Z_PK",
        kNSPersistentStoreOpenError, failed);
    if (!statement) {
        return std::unexpected(std::move(statement.error()));
    }
    // SQLITE_TRANSIENT makes SQLite copy the name, so the binding does not depend on the string's
    // lifetime.
    sqlite3_bind_text(statement->get(), 1, entityName.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<NSManagedObject> objects;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement->get())) == SQLITE_ROW) {
        NSManagedObjectID id = sqlite3_column_int64(statement->get(), 0);
        // A new object starts whenever the ID changes. For example, the rows (3,a,x), (3,b,y),
        // (5,NULL,NULL) give object 3 with {a:x, b:y} and object 5 with no values.
        if (objects.empty() || objects.back().objectID != id) {
            objects.push_back(NSManagedObject{id, entityName, {}});
        }
        if (sqlite3_column_type(statement->get(), 1) != SQLITE_NULL) {
            auto text = [&](int column) {
                const auto* p = sqlite3_column_text(statement->get(), column);
                return p == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(p));
            };
            objects.back().values[text(1)] = text(2);
        }
    }
    // Any step result other than the end of rows, such as a busy store, discards everything read
    // so far and returns an error.
    if (rc != SQLITE_DONE) {
        return std::unexpected(sqliteError(kNSPersistentStoreOpenError, failed));
    }
    return objects;
}

// Replaces the object's values outright: all stored pairs are deleted, then the current ones are
// inserted, so a key dropped from the object disappears from the store.
std::expected<void, Error> SQLiteStore::writeValues(const NSManagedObject& object) {
    const std::string failed = "The store could not be saved.";
    auto clear =
        prepare("DELETE FROM ZVALUE WHERE Z_OBJECT = ?1", kNSPersistentStoreSaveError, failed);
    if (!clear) {
        return std::unexpected(std::move(clear.error()));
    }
    sqlite3_bind_int64(clear->get(), 1, object.objectID);
    if (sqlite3_step(clear->get()) != SQLITE_DONE) {
        return std::unexpected(sqliteError(kNSPersistentStoreSaveError, failed));
    }
    auto insert = prepare("INSERT INTO ZVALUE (Z_OBJECT, ZKEY, ZVALUE) VALUES (?1, ?2, ?3)",
                          kNSPersistentStoreSaveError, failed);
    if (!insert) {
        return std::unexpected(std::move(insert.error()));
    }
    for (const auto& [key, value] : object.values) {
        // Resetting before each rebind lets the one prepared insert be reused for every pair.
        sqlite3_reset(insert->get());
        sqlite3_bind_int64(insert->get(), 1, object.objectID);
        sqlite3_bind_text(insert->get(), 2, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert->get(), 3, value.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(insert->get()) != SQLITE_DONE) {
            return std::unexpected(sqliteError(kNSPersistentStoreSaveError, failed));
        }
    }
    return {};
}

std::expected<void, Error> SQLiteStore::applyInTransaction(const NSSaveChanges& changes) {
    const std::string failed = "The store could not be saved.";
    auto insert = prepare("INSERT INTO ZOBJECT (Z_PK, ZENTITY) VALUES (?1, ?2)",
                          kNSPersistentStoreSaveError, failed);
    if (!insert) {
        return std::unexpected(std::move(insert.error()));
    }
    // Inserts run first, then updates, then deletes, all inside the caller's transaction; the
    // first failure returns and leaves the rollback to apply.
    for (const auto& object : changes.inserted) {
        sqlite3_reset(insert->get());
        sqlite3_bind_int64(insert->get(), 1, object.objectID);
        sqlite3_bind_text(insert->get(), 2, object.entityName.c_str(), -1, SQLITE_TRANSIENT);
        // A plain INSERT: an object of the same ID written by another context
        // is a conflict, never replaced.
        if (int rc = sqlite3_step(insert->get()); rc != SQLITE_DONE) {
            // Masking the extended code down to its low byte gives the primary code; a primary-key
            // clash on Z_PK is reported as a save conflict rather than a plain save error.
            bool conflict = (rc & 0xff) == SQLITE_CONSTRAINT;
            return std::unexpected(sqliteError(
                conflict ? kNSPersistentStoreSaveConflictsError : kNSPersistentStoreSaveError,
                failed));
        }
        if (auto written = writeValues(object); !written) {
            return written;
        }
    }
    auto update = prepare("UPDATE ZOBJECT SET ZENTITY = ?2 WHERE Z_PK = ?1",
                          kNSPersistentStoreSaveError, failed);
    if (!update) {
        return std::unexpected(std::move(update.error()));
    }
    for (const auto& object : changes.updated) {
        sqlite3_reset(update->get());
        sqlite3_bind_int64(update->get(), 1, object.objectID);
        sqlite3_bind_text(update->get(), 2, object.entityName.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(update->get()) != SQLITE_DONE) {
            return std::unexpected(sqliteError(kNSPersistentStoreSaveError, failed));
        }
        // No row changed means the ID is no longer in the store; that is reported as a conflict,
        // and its values are not written.
        if (sqlite3_changes(db_.get()) == 0) {
            return std::unexpected(error(kNSPersistentStoreSaveConflictsError, failed,
                                         "Object " + std::to_string(object.objectID) +
                                             " was removed from the store by another writer."));
        }
        if (auto written = writeValues(object); !written) {
            return written;
        }
    }
    auto remove =
        prepare("DELETE FROM ZOBJECT WHERE Z_PK = ?1", kNSPersistentStoreSaveError, failed);
    // Values are also deleted by ID. Deleting an ID that is not present is not an error, because
    // both statements simply change no rows.
    auto removeValues =
        prepare("DELETE FROM ZVALUE WHERE Z_OBJECT = ?1", kNSPersistentStoreSaveError, failed);
    if (!remove || !removeValues) {
        return std::unexpected(!remove ? std::move(remove.error())
                                       : std::move(removeValues.error()));
    }
    for (NSManagedObjectID id : changes.deleted) {
        // For each ID, the object row is deleted first and its values second.
        for (auto* statement : {remove->get(), removeValues->get()}) {
            sqlite3_reset(statement);
            sqlite3_bind_int64(statement, 1, id);
            if (sqlite3_step(statement) != SQLITE_DONE) {
                return std::unexpected(sqliteError(kNSPersistentStoreSaveError, failed));
            }
        }
    }
    return {};
}

std::expected<void, Error> SQLiteStore::apply(const NSSaveChanges& changes) {
    const std::string failed = "The store could not be saved.";
    if (!db_) {
        return std::unexpected(error(kNSPersistentStoreSaveError, failed, "Not loaded."));
    }
    // The write lock is taken before any change, so the whole save either waits for other writers
    // (up to the busy timeout) or fails before anything is written.
    if (auto begun = execute("BEGIN IMMEDIATE", kNSPersistentStoreSaveError, failed); !begun) {
        return begun;
    }
    auto applied = applyInTransaction(changes);
    if (applied) {
        applied = execute("COMMIT", kNSPersistentStoreSaveError, failed);
    }
    if (!applied) {
        // This ROLLBACK also covers a failed COMMIT, so none of a failed save's changes stay in
        // the store. The first error is what the caller receives.
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return applied;
}

}  // namespace

std::unique_ptr<PersistentStore> makeSQLiteStore(const std::filesystem::path& dataDirectory,
                                                 const std::string& modelName) {
    // Every model gets its own file, "<modelName>.sqlite", in the data directory; the store is not
    // opened until load is called.
    return std::make_unique<SQLiteStore>(dataDirectory, dataDirectory / (modelName + ".sqlite"));
}

PersistentStoreFactory sqliteStoreFactory(std::filesystem::path dataDirectory) {
    // The factory keeps its own copy of the directory, so it can be called after the caller's path
    // has gone.
    return [dataDirectory = std::move(dataDirectory)](const std::string& modelName) {
        return makeSQLiteStore(dataDirectory, modelName);
    };
}

}  // namespace platform::host
