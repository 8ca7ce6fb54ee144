/*
 * Exercises the persistent container and its managed object context against an in-memory store
 * whose shared state the test can inspect and rig with load or apply errors. The Loaded helper
 * builds a container over that store and loads it at once, recording how often the completion ran
 * and with what description and error. The tests then drive the view context through inserts,
 * edits, deletes, saves and rollback. They check that changes stay in the context until a save
 * succeeds, and that a failed load or failed apply leaves them pending while the store state is
 * untouched.
 */
#include <letterpad/platform/persistence.h>

#include <gtest/gtest.h>

#include <memory>

#include <letterpad/platform/testing/in_memory_persistence.h>

namespace {

using platform::Error;
using platform::NSManagedObject;
using platform::NSPersistentContainer;
using platform::NSPersistentStoreDescription;
using platform::testing::InMemoryStore;
using platform::testing::InMemoryStoreState;

// Holds the store state through a shared_ptr so the test can still read applies and objects after
// a copy of the pointer is handed to the store inside the container.
struct Loaded {
    std::shared_ptr<InMemoryStoreState> state = std::make_shared<InMemoryStoreState>();
    std::unique_ptr<NSPersistentContainer> container;
    int completions = 0;
    NSPersistentStoreDescription description;
    std::optional<Error> error;

    // The load error must be placed on the state before loadPersistentStores runs, since loading
    // happens inside this constructor. The completion writes into this object's fields, and the
    // tests read them right after construction.
    explicit Loaded(std::optional<Error> loadError = std::nullopt) {
        state->loadError = std::move(loadError);
        container = std::make_unique<NSPersistentContainer>("Pennow",
                                                            std::make_unique<InMemoryStore>(state));
        container->loadPersistentStores(
            [this](const NSPersistentStoreDescription& d, const std::optional<Error>& e) {
                ++completions;
                description = d;
                error = e;
            });
    }
};

TEST(PersistentContainer, LoadsItsStoreAndCompletesOnce) {
    Loaded loaded;
    EXPECT_EQ(loaded.container->name(), "Pennow");
    EXPECT_EQ(loaded.completions, 1);
    // A successful load reports the in-memory description with an empty second field and no error.
    EXPECT_EQ(loaded.description, (NSPersistentStoreDescription{"InMemory", ""}));
    EXPECT_FALSE(loaded.error);
    EXPECT_TRUE(loaded.container->storeLoaded());
    EXPECT_FALSE(loaded.container->viewContext().hasChanges());
}

TEST(PersistentContainer, AFailedLoadLeavesAContextThatCannotSave) {
    Error broken{"NSCocoaErrorDomain",
                 134080,
                 "The persistent store could not be opened.",
                 {{"reason", "disk"}}};
    Loaded loaded(broken);
    EXPECT_EQ(loaded.completions, 1);
    EXPECT_EQ(loaded.error, broken);
    EXPECT_FALSE(loaded.container->storeLoaded());

    auto& context = loaded.container->viewContext();
    // Inserting still works after a failed load; only the save is refused, with the store save
    // error code and a message about having no stores, and the insert stays pending.
    context.insertObject("Note", {{"text", "kept in memory"}});
    EXPECT_TRUE(context.hasChanges());
    auto saved = context.save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, platform::kNSPersistentStoreSaveError);
    EXPECT_EQ(saved.error().localizedDescription,
              "This coordinator has no persistent stores. It cannot perform a save operation.");
    EXPECT_TRUE(context.hasChanges());
    // applies counts calls that reached the store; zero shows the refused save never got there.
    EXPECT_EQ(loaded.state->applies, 0);
}

TEST(ManagedObjectContext, SavingWithoutChangesDoesNotReachTheStore) {
    Loaded loaded;
    EXPECT_TRUE(loaded.container->viewContext().save());
    EXPECT_EQ(loaded.state->applies, 0);
}

TEST(ManagedObjectContext, TracksInsertsUpdatesAndDeletesUntilSaved) {
    Loaded loaded;
    auto& context = loaded.container->viewContext();
    auto a = context.insertObject("Note", {{"text", "a"}});
    auto b = context.insertObject("Note", {{"text", "b"}});
    ASSERT_TRUE(context.save());
    EXPECT_FALSE(context.hasChanges());
    // After the first save the store holds both objects, keyed by the IDs insertObject returned.
    EXPECT_EQ(loaded.state->objects.size(), 2u);

    EXPECT_TRUE(context.setValue(a, "text", "a2"));
    EXPECT_TRUE(context.deleteObject(b));
    EXPECT_TRUE(context.hasChanges());
    EXPECT_EQ(context.objects("Note"),
              (std::vector<NSManagedObject>{{a, "Note", {{"text", "a2"}}}}));
    // The store still has the old value, so the edit lives only in the context until saved.
    EXPECT_EQ(loaded.state->objects.at(a).values.at("text"), "a");

    ASSERT_TRUE(context.save());
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(loaded.state->objects.size(), 1u);
    EXPECT_EQ(loaded.state->objects.at(a).values.at("text"), "a2");
    // Once the deletion of b is saved, setting a value on it fails instead of bringing it back.
    EXPECT_FALSE(context.setValue(b, "text", "gone"));
}

TEST(ManagedObjectContext, DeletingAnUnsavedInsertLeavesNoChanges) {
    Loaded loaded;
    auto& context = loaded.container->viewContext();
    auto id = context.insertObject("Note");
    EXPECT_TRUE(context.deleteObject(id));
    // An insert and delete of the same unsaved object cancel out, leaving nothing pending.
    EXPECT_FALSE(context.hasChanges());
    EXPECT_TRUE(context.objects("Note").empty());
}

TEST(ManagedObjectContext, AFailedSaveKeepsTheChangesForTheNextSave) {
    Loaded loaded;
    auto& context = loaded.container->viewContext();
    context.insertObject("Note", {{"text", "x"}});
    Error full{"NSCocoaErrorDomain", 134030, "The store could not be saved.", {{"reason", "full"}}};
    // Only the next apply fails: the second save below succeeds with the same pending insert.
    loaded.state->nextApplyError = full;

    auto saved = context.save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), full);
    EXPECT_TRUE(context.hasChanges());
    EXPECT_TRUE(loaded.state->objects.empty());

    EXPECT_TRUE(context.save());
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(loaded.state->objects.size(), 1u);
}

TEST(ManagedObjectContext, RollbackDropsUnsavedChanges) {
    Loaded loaded;
    auto& context = loaded.container->viewContext();
    auto id = context.insertObject("Note", {{"text", "kept"}});
    ASSERT_TRUE(context.save());
    context.setValue(id, "text", "dropped");
    context.insertObject("Note");
    // Rollback drops both the edit to the saved object and the unsaved insert, returning the
    // context to its last saved values.
    context.rollback();
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(context.objects("Note"),
              (std::vector<NSManagedObject>{{id, "Note", {{"text", "kept"}}}}));
}

}  // namespace
