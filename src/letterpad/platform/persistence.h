#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <letterpad/platform/error.h>

namespace platform {

// The data store of the app: a container named after its data model, whose view
// context tracks changes to generic objects (an entity name and text attributes)
// and saves them to the container's store in one transaction.
//
// No entity of the model is used by the app today; the object table is generic
// so that the context has real changes to track and save.

struct NSPersistentStoreDescription {
    std::string type;  // "SQLite" or "InMemory"
    std::string url;   // the store file; empty for a store in memory

    friend bool operator==(const NSPersistentStoreDescription&,
                           const NSPersistentStoreDescription&) = default;
};

using NSManagedObjectID = std::int64_t;

struct NSManagedObject {
    NSManagedObjectID objectID = 0;
    std::string entityName;
    std::map<std::string, std::string> values;

    friend bool operator==(const NSManagedObject&, const NSManagedObject&) = default;
};

// Everything one save hands to the store; the store applies all of it or none.
struct NSSaveChanges {
    std::vector<NSManagedObject> inserted;
    std::vector<NSManagedObject> updated;
    std::vector<NSManagedObjectID> deleted;
};

// Error domain and codes of the data store, after the platform's own.
inline constexpr const char* kNSCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr long kNSPersistentStoreOpenError = 134080;
inline constexpr long kNSPersistentStoreIncompatibleVersionHashError = 134100;
inline constexpr long kNSPersistentStoreSaveError = 134030;
inline constexpr long kNSPersistentStoreSaveConflictsError = 134050;
inline constexpr long kNSFileReadCorruptFileError = 259;

// The seam between the context and the medium that keeps its objects.
class PersistentStore {
  public:
    virtual ~PersistentStore() = default;
    virtual NSPersistentStoreDescription description() const = 0;
    // Opens the store, creating it when absent. Never destroys what is there:
    // a file of another kind or another model is an error, left untouched.
    virtual std::expected<void, Error> load() = 0;
    // Only after a successful load.
    virtual std::expected<std::vector<NSManagedObject>, Error> fetch(
        const std::string& entityName) = 0;
    virtual NSManagedObjectID nextObjectID() = 0;
    // One transaction: all changes land, or none and the error says why.
    virtual std::expected<void, Error> apply(const NSSaveChanges& changes) = 0;
};

class NSManagedObjectContext {
  public:
    explicit NSManagedObjectContext(PersistentStore* store) : store_(store) {}

    bool hasChanges() const;

    NSManagedObjectID insertObject(std::string entityName,
                                   std::map<std::string, std::string> values = {});
    // False when the object is unknown to the context or already deleted.
    bool setValue(NSManagedObjectID id, const std::string& key, std::string value);
    bool deleteObject(NSManagedObjectID id);

    // The store's objects of one entity with this context's unsaved changes over
    // them, by object ID. Empty when the store is not loaded or cannot be read.
    std::vector<NSManagedObject> objects(const std::string& entityName);

    // On failure the changes stay pending, so a later save can retry them.
    std::expected<void, Error> save();
    void rollback();

  private:
    friend class NSPersistentContainer;
    void attach(PersistentStore* store) { store_ = store; }

    PersistentStore* store_ = nullptr;  // null until the store has loaded
    NSManagedObjectID nextTemporaryID_ = 1;
    std::map<NSManagedObjectID, NSManagedObject> registered_;
    std::set<NSManagedObjectID> inserted_;
    std::set<NSManagedObjectID> updated_;
    std::set<NSManagedObjectID> deleted_;
};

class NSPersistentContainer {
  public:
    using LoadCompletion =
        std::function<void(const NSPersistentStoreDescription&, const std::optional<Error>&)>;

    // The container does nothing with its store until loadPersistentStores.
    NSPersistentContainer(std::string name, std::unique_ptr<PersistentStore> store);
    NSPersistentContainer(const NSPersistentContainer&) = delete;
    NSPersistentContainer& operator=(const NSPersistentContainer&) = delete;

    const std::string& name() const { return name_; }

    // Loads the store and calls completion once, before returning. After a
    // failure the view context works without a store: it tracks changes, and
    // saving them reports an error.
    void loadPersistentStores(const LoadCompletion& completion);
    bool storeLoaded() const { return loaded_; }

    NSManagedObjectContext& viewContext() { return viewContext_; }

  private:
    std::string name_;
    std::unique_ptr<PersistentStore> store_;
    bool loaded_ = false;
    NSManagedObjectContext viewContext_{nullptr};
};

// Makes the store for a container of the given model name.
using PersistentStoreFactory =
    std::function<std::unique_ptr<PersistentStore>(const std::string& modelName)>;

}  // namespace platform
