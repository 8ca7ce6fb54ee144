/*
 * Checks the application delegate inside a shell fixture that records platform calls, debug output
 * and store activity. Launch must start ads before the crash reporting session, whatever the
 * launch options, without creating the persistent container. Each connecting scene session gets
 * the default configuration with its own role. The container is created lazily on first access or
 * save and kept for later calls, and it saves only when the view context has changes. Load and
 * save errors are printed as unresolved errors while the delegate carries on.
 */
#include <letterpad/shell/app_delegate.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <letterpad/shell/my_app_check_provider_factory.h>
#include "shell_fixture.h"

namespace {

using shell_testing::ShellFixture;
using Log = std::vector<std::string>;

// The exact log line the crash reporting session start is expected to write.
const std::string kSessionStart =
    "crashAnalytics.startSession LETTERPADDEVKEY00000 crashReporting=true logLevel=3";

TEST(AppDelegate, LaunchStartsAdsThenTheCrashReportingSession) {
    // Each pass uses a fresh fixture and delegate, showing that a URL in the launch options does
    // not change the calls made.
    for (const platform::LaunchOptions& options :
         {platform::LaunchOptions{},
          platform::LaunchOptions{{"UIApplicationLaunchOptionsURLKey", "letterpad://open"}}}) {
        ShellFixture f;
        shell::AppDelegate delegate;
        EXPECT_TRUE(delegate.applicationDidFinishLaunchingWithOptions(
            platform::UIApplication::shared(), options));
        EXPECT_EQ(*f.platform.log, (Log{"ads.start", kSessionStart}));
        EXPECT_FALSE(delegate.hasPersistentContainer());
    }
}

TEST(AppDelegate, EveryConnectingSessionGetsTheDefaultConfigurationWithItsRole) {
    ShellFixture f;
    shell::AppDelegate delegate;
    for (const std::string role :
         {"UIWindowSceneSessionRoleApplication", "UIWindowSceneSessionRoleExternalDisplay"}) {
        platform::UISceneSession session{role};
        EXPECT_EQ(delegate.applicationConfigurationForConnectingSceneSession(
                      platform::UIApplication::shared(), session, {}),
                  (platform::UISceneConfiguration{"Default Configuration", role}));
    }
}

TEST(AppDelegate, CreatesTheContainerOnTheFirstSaveAndKeepsIt) {
    ShellFixture f;
    shell::AppDelegate delegate;
    // On a fresh delegate, saveChanges creates and loads the container; with nothing changed, no
    // apply reaches the store and nothing is printed.
    delegate.saveChanges();
    ASSERT_TRUE(delegate.hasPersistentContainer());
    auto* first = &delegate.persistentContainer();
    EXPECT_EQ(first->name(), "Pennow");
    EXPECT_EQ(f.store->createdModels, (std::vector<std::string>{"Pennow"}));
    delegate.saveChanges();
    EXPECT_EQ(&delegate.persistentContainer(), first);
    EXPECT_EQ(f.store->loads, 1);
    EXPECT_EQ(f.store->applies, 0);
    EXPECT_TRUE(f.platform.debug.lines().empty());
}

TEST(AppDelegate, SavesOnlyWhenTheContextHasChanges) {
    ShellFixture f;
    shell::AppDelegate delegate;
    delegate.persistentContainer().viewContext().insertObject("Note", {{"text", "x"}});
    delegate.saveChanges();
    EXPECT_EQ(f.store->applies, 1);
    EXPECT_EQ(f.store->objects.size(), 1u);
    // A second save with no new changes leaves applies at 1.
    delegate.saveChanges();
    EXPECT_EQ(f.store->applies, 1);
}

TEST(AppDelegate, ReportsAStoreThatFailsToLoadAndCarriesOn) {
    ShellFixture f;
    f.store->loadError = platform::Error{"NSCocoaErrorDomain",
                                         134080,
                                         "The persistent store could not be opened.",
                                         {{"reason", "disk"}}};
    shell::AppDelegate delegate;
    delegate.saveChanges();
    // The load error is printed once, as domain, code, quoted description and a brace block of
    // user info entries.
    EXPECT_EQ(f.platform.debug.lines(),
              (Log{"Unresolved error Error Domain=NSCocoaErrorDomain Code=134080 \"The "
                   "persistent store could not be opened.\", {\n"
                   "    reason = disk;\n}"}));

    f.platform.debug.clear();
    delegate.persistentContainer().viewContext().insertObject("Note");
    delegate.saveChanges();
    // Saving after a failed load reports the context's own save error, with the failure reason in
    // its user info. loads stays at 1, so the store is not loaded again.
    EXPECT_EQ(f.platform.debug.lines(),
              (Log{"Unresolved error Error Domain=NSCocoaErrorDomain Code=134030 \"This "
                   "coordinator has no persistent stores. It cannot perform a save operation.\", "
                   "{\n    NSLocalizedFailureReason = The store did not load.;\n}"}));
    EXPECT_EQ(f.store->loads, 1);
}

TEST(AppDelegate, ReportsAFailedSave) {
    ShellFixture f;
    f.store->nextApplyError =
        platform::Error{"NSCocoaErrorDomain", 134030, "The store could not be saved.", {}};
    shell::AppDelegate delegate;
    delegate.persistentContainer().viewContext().insertObject("Note");
    delegate.saveChanges();
    EXPECT_EQ(f.platform.debug.lines(),
              (Log{"Unresolved error Error Domain=NSCocoaErrorDomain Code=134030 \"The store "
                   "could not be saved.\", {\n}"}));
    // A failed save keeps the insert pending in the context.
    EXPECT_TRUE(delegate.persistentContainer().viewContext().hasChanges());
}

TEST(MyAppCheckProviderFactory, MakesANewProviderOnEveryCall) {
    ShellFixture f;
    shell::MyAppCheckProviderFactory factory;
    platform::BackendApp app;
    auto first = factory.createProvider(app);
    auto second = factory.createProvider(app);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Each createProvider call makes a distinct provider and logs one appAttest.make entry for the
    // default app.
    EXPECT_EQ(*f.platform.log, (Log{"appAttest.make __DEFAULT__", "appAttest.make __DEFAULT__"}));
}

}  // namespace
