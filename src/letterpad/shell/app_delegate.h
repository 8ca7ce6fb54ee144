#pragma once

#include <memory>
#include <string>

#include <letterpad/platform/error.h>
#include <letterpad/platform/installation.h>
#include <letterpad/platform/persistence.h>
#include <letterpad/platform/ui/application_main.h>
#include <letterpad/platform/ui/view.h>

namespace shell {

// The application delegate: starts the outside services at launch, names the
// scene configuration, and owns the data store, which it saves on request.
class AppDelegate : public platform::UIResponder, public platform::UIApplicationDelegate {
  public:
    AppDelegate() = default;

    bool applicationDidFinishLaunchingWithOptions(platform::UIApplication& application,
                                                  const platform::LaunchOptions& options) override;
    platform::UISceneConfiguration applicationConfigurationForConnectingSceneSession(
        platform::UIApplication& application, const platform::UISceneSession& session,
        const platform::UISceneConnectionOptions& options) override;
    void applicationDidDiscardSceneSessions(
        platform::UIApplication& application,
        const std::vector<platform::UISceneSession>& sessions) override;

    // Created, and its store loaded, on first read; the same one afterwards.
    platform::NSPersistentContainer& persistentContainer();
    bool hasPersistentContainer() const { return persistentContainer_ != nullptr; }

    // Saves the view context when it has changes.
    void saveChanges();

    // The view context once its store has loaded (creating the container on
    // first use); null when the store failed to load, so that callers keep
    // nothing that could never be saved.
    platform::NSManagedObjectContext* loadedViewContext();

    // The shared application's delegate when it is one of these.
    static AppDelegate* current();

    // Where containers get their stores: installed once by the front end (a
    // test installs an in-memory one). Without one, the store fails to load.
    static void installStoreFactory(platform::PersistentStoreFactory factory);
    // The same, as a step of the process's platform installation.
    static platform::InstallStep storeFactoryStep(const platform::PersistentStoreFactory& factory);

  private:
    std::unique_ptr<platform::NSPersistentContainer> persistentContainer_;
};

// "Unresolved error <description>, <user-info description>", the one report of
// a store that fails to load and of a failed save.
std::string unresolvedErrorReport(const platform::Error& error);

// The application delegate class, as UIApplicationMain takes it.
platform::ApplicationDelegateClass appDelegateClass();

}  // namespace shell
