#pragma once

// The data store on Linux: one SQLite database file per model,
// "<dataDirectory>/<modelName>.sqlite". Supports generic objects only (an entity
// name and text attributes). The data directory is created when missing. A file
// that is not a database, or a database that is not a store of this app, is
// reported and left as it is. Saves run in one immediate transaction; an
// object changed or removed by another writer in between fails the save rather
// than being overwritten.

#include <filesystem>
#include <memory>
#include <string>

#include <letterpad/platform/persistence.h>

namespace platform::host {

std::unique_ptr<PersistentStore> makeSQLiteStore(const std::filesystem::path& dataDirectory,
                                                 const std::string& modelName);

// A factory for AppDelegate: every container's store lives in dataDirectory.
PersistentStoreFactory sqliteStoreFactory(std::filesystem::path dataDirectory);

}  // namespace platform::host
