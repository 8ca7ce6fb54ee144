/*
 * Implements the view context's change tracking and the container's one-time store load. The
 * context keeps each object it knows in registered_ and marks pending work by ID in three sets:
 * inserted, updated and deleted. objects() lays these over a fresh fetch, save() sends them to the
 * store as one NSSaveChanges and clears them only on success, and rollback() drops them. The
 * container attaches its store to the view context only after a successful load; until then
 * inserts get IDs from a local counter and a save with changes fails.
 */
#include <letterpad/platform/persistence.h>

#include <utility>

namespace platform {

namespace {

Error noStoreError() {
    return Error{kNSCocoaErrorDomain,
                 kNSPersistentStoreSaveError,
                 "This coordinator has no persistent stores. It cannot perform a save operation.",
                 {{"NSLocalizedFailureReason", "The store did not load."}}};
}

}  // namespace

bool NSManagedObjectContext::hasChanges() const {
    return !inserted_.empty() || !updated_.empty() || !deleted_.empty();
}

NSManagedObjectID NSManagedObjectContext::insertObject(std::string entityName,
                                                       std::map<std::string, std::string> values) {
    // With no store attached, IDs come from a per-context counter that starts at 1.
    NSManagedObjectID id = store_ != nullptr ? store_->nextObjectID() : nextTemporaryID_++;
    registered_[id] = NSManagedObject{id, std::move(entityName), std::move(values)};
    inserted_.insert(id);
    return id;
}

bool NSManagedObjectContext::setValue(NSManagedObjectID id, const std::string& key,
                                      std::string value) {
    auto it = registered_.find(id);
    if (it == registered_.end() || deleted_.contains(id)) {
        return false;
    }
    it->second.values[key] = std::move(value);
    // An unsaved insert stays only in inserted_, so the save sends it once, as an insert carrying
    // its latest values.
    if (!inserted_.contains(id)) {
        updated_.insert(id);
    }
    return true;
}

bool NSManagedObjectContext::deleteObject(NSManagedObjectID id) {
    if (!registered_.contains(id) || deleted_.contains(id)) {
        return false;
    }
    // A pending update is dropped, because the save sends only the deletion.
    updated_.erase(id);
    if (inserted_.erase(id) > 0) {
        // Never saved: forgetting it is the whole deletion.
        registered_.erase(id);
        return true;
    }
    // A saved object stays in registered_ until the save, so a rollback can simply unmark it.
    deleted_.insert(id);
    return true;
}

std::vector<NSManagedObject> NSManagedObjectContext::objects(const std::string& entityName) {
    std::map<NSManagedObjectID, NSManagedObject> merged;
    if (store_ != nullptr) {
        // A failed fetch is treated like an empty store: only unsaved objects are returned.
        if (auto stored = store_->fetch(entityName)) {
            for (auto& object : *stored) {
                NSManagedObjectID id = object.objectID;
                if (!updated_.contains(id) && !deleted_.contains(id)) {
                    // The fetched copy refreshes the registered one unless a local edit or
                    // deletion is pending, so unsaved work is never overwritten.
                    registered_[id] = object;
                }
                merged.emplace(id, std::move(object));
            }
        }
    }
    for (NSManagedObjectID id : deleted_) {
        merged.erase(id);
    }
    // Unsaved inserts and edits of this entity win over the fetched copies with the same ID.
    for (const auto& [id, object] : registered_) {
        if ((updated_.contains(id) || inserted_.contains(id)) && object.entityName == entityName) {
            merged[id] = object;
        }
    }
    // The result comes out ordered by object ID, because merged is a map.
    std::vector<NSManagedObject> result;
    result.reserve(merged.size());
    for (auto& [id, object] : merged) {
        result.push_back(std::move(object));
    }
    return result;
}

std::expected<void, Error> NSManagedObjectContext::save() {
    // Nothing pending is a success, even with no store attached.
    if (!hasChanges()) {
        return {};
    }
    if (store_ == nullptr) {
        return std::unexpected(noStoreError());
    }
    NSSaveChanges changes;
    for (NSManagedObjectID id : inserted_) {
        // at() holds because every ID in inserted_ and updated_ is also in registered_.
        changes.inserted.push_back(registered_.at(id));
    }
    for (NSManagedObjectID id : updated_) {
        changes.updated.push_back(registered_.at(id));
    }
    changes.deleted.assign(deleted_.begin(), deleted_.end());
    if (auto applied = store_->apply(changes); !applied) {
        // The store's error is returned as is, and the pending sets are kept for a retry.
        return applied;
    }
    for (NSManagedObjectID id : deleted_) {
        registered_.erase(id);
    }
    inserted_.clear();
    updated_.clear();
    deleted_.clear();
    return {};
}

void NSManagedObjectContext::rollback() {
    // Unsaved inserts are forgotten entirely; pending deletions are only unmarked, since their
    // objects stayed registered.
    for (NSManagedObjectID id : inserted_) {
        registered_.erase(id);
    }
    for (NSManagedObjectID id : updated_) {
        registered_.erase(id);  // refetched from the store on the next read
    }
    inserted_.clear();
    updated_.clear();
    deleted_.clear();
}

NSPersistentContainer::NSPersistentContainer(std::string name,
                                             std::unique_ptr<PersistentStore> store)
    : name_(std::move(name)), store_(std::move(store)) {}

void NSPersistentContainer::loadPersistentStores(const LoadCompletion& completion) {
    // The description is taken before loading, and is empty when there is no store.
    NSPersistentStoreDescription description =
        store_ != nullptr ? store_->description() : NSPersistentStoreDescription{};
    std::optional<Error> error;
    // A second call reports no error, and the completion still runs.
    if (loaded_) {
        // Loading twice would hand the context a second store; the first stays.
    } else if (store_ == nullptr) {
        error = Error{kNSCocoaErrorDomain, kNSPersistentStoreOpenError, "No store to load.", {}};
    } else if (auto loaded = store_->load(); !loaded) {
        error = std::move(loaded.error());
    } else {
        loaded_ = true;
        viewContext_.attach(store_.get());
    }
    // The completion runs synchronously, whatever the outcome.
    if (completion) {
        completion(description, error);
    }
}

}  // namespace platform
