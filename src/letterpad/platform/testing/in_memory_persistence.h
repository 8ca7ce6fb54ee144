/*
 * An in-memory PersistentStore whose objects and counters live in a shared state, so every store
 * made by the factory sees the same data and a test can read it after the container is gone. Saves
 * are applied to a copy and committed only when every change fits.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <letterpad/platform/persistence.h>

namespace platform::testing {

// What an in-memory store did, shared with the test that made it so that it
// outlives the container.
struct InMemoryStoreState {
    std::map<NSManagedObjectID, NSManagedObject> objects;
    NSManagedObjectID nextID = 1;
    int loads = 0;
    int applies = 0;                      // attempted saves that reached the store
    std::optional<Error> loadError;       // every load fails with it while set
    std::optional<Error> nextApplyError;  // the next save fails with it, once
    std::vector<std::string> createdModels;
};

class InMemoryStore final : public PersistentStore {
  public:
    explicit InMemoryStore(std::shared_ptr<InMemoryStoreState> state) : state_(std::move(state)) {}

    NSPersistentStoreDescription description() const override { return {"InMemory", ""}; }

    // The load is counted before the error check, so a failing load still raises loads.
    std::expected<void, Error> load() override {
        ++state_->loads;
        if (state_->loadError) {
            return std::unexpected(*state_->loadError);
        }
        return {};
    }

    std::expected<std::vector<NSManagedObject>, Error> fetch(
        const std::string& entityName) override {
        std::vector<NSManagedObject> result;
        // Results come in ascending object ID order, since the map is keyed by ID.
        for (const auto& [id, object] : state_->objects) {
            if (object.entityName == entityName) {
                result.push_back(object);
            }
        }
        return result;
    }

    // Post-increment: with the default state the first call returns 1 and the next returns 2.
    NSManagedObjectID nextObjectID() override { return state_->nextID++; }

    // Counted even when it fails. Inserts run before updates and deletes, so one save may insert
    // an object and then update it. An insert of an existing ID, or an update of a missing one,
    // returns a conflict and leaves objects untouched; deleting a missing ID is ignored.
    std::expected<void, Error> apply(const NSSaveChanges& changes) override {
        ++state_->applies;
        if (state_->nextApplyError) {
            Error e = std::move(*state_->nextApplyError);
            state_->nextApplyError.reset();
            return std::unexpected(std::move(e));
        }
        auto next = state_->objects;
        for (const auto& object : changes.inserted) {
            if (!next.emplace(object.objectID, object).second) {
                return std::unexpected(conflict());
            }
        }
        for (const auto& object : changes.updated) {
            auto it = next.find(object.objectID);
            if (it == next.end()) {
                return std::unexpected(conflict());
            }
            it->second = object;
        }
        for (NSManagedObjectID id : changes.deleted) {
            next.erase(id);
        }
        state_->objects = std::move(next);
        return {};
    }

  private:
    static Error conflict() {
        return Error{kNSCocoaErrorDomain,
                     kNSPersistentStoreSaveConflictsError,
                     "The store could not be saved.",
                     {}};
    }

    std::shared_ptr<InMemoryStoreState> state_;
};

// A store factory for AppDelegate whose stores all share one state.
inline PersistentStoreFactory inMemoryStoreFactory(std::shared_ptr<InMemoryStoreState> state) {
    // Each call logs the model name and makes a fresh store over the same state.
    return [state](const std::string& modelName) -> std::unique_ptr<PersistentStore> {
        state->createdModels.push_back(modelName);
        return std::make_unique<InMemoryStore>(state);
    };
}

}  // namespace platform::testing
