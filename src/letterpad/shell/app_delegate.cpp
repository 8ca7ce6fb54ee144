/*
 * Starts the optional outside services at launch and lazily builds the app's single persistent
 * container from a process-wide store factory. The factory must be installed, directly or through
 * storeFactoryStep, before persistentContainer is first read, because the container keeps whatever
 * store it got at that moment. saveChanges and loadedViewContext both go through
 * persistentContainer, so either one may be the call that creates it. Load and save failures are
 * only logged, using unresolvedErrorReport.
 */
#include <letterpad/shell/app_delegate.h>

#include <letterpad/build_settings.h>

#include <utility>

#include <letterpad/platform/analytics.h>
#include <letterpad/platform/debug_log.h>
#include <letterpad/platform/services.h>
#include <letterpad/platform/ui/application.h>

namespace shell {

namespace {

constexpr const char* kModelName = "Pennow";
constexpr int kCrashReportingLogLevel = 3;

// A function-local static shared by every delegate; it starts empty until a factory is installed.
platform::PersistentStoreFactory& storeFactory() {
    static platform::PersistentStoreFactory factory;
    return factory;
}

}  // namespace

std::string unresolvedErrorReport(const platform::Error& error) {
    return "Unresolved error " + error.description() + ", " + error.userInfoDescription();
}

bool AppDelegate::applicationDidFinishLaunchingWithOptions(
    platform::UIApplication& /*application*/, const platform::LaunchOptions& /*options*/) {
    auto& services = platform::services();
    // Either service may be absent, and each one is started only when it is present.
    if (services.ads) {
        services.ads->start();
    }
    if (services.crashAnalytics) {
        platform::CrashReportingSessionBuilder builder;
        builder.crashReporting = true;
        builder.logLevel = kCrashReportingLogLevel;
        services.crashAnalytics->startSession(letterpad::build::kAnalyticsKey, builder);
    }
    return true;
}

platform::UISceneConfiguration AppDelegate::applicationConfigurationForConnectingSceneSession(
    platform::UIApplication& /*application*/, const platform::UISceneSession& session,
    const platform::UISceneConnectionOptions& /*options*/) {
    // The configuration name is fixed; only the role comes from the session.
    return platform::UISceneConfiguration{"Default Configuration", session.role};
}

void AppDelegate::applicationDidDiscardSceneSessions(
    platform::UIApplication& /*application*/,
    const std::vector<platform::UISceneSession>& /*sessions*/) {}

platform::NSPersistentContainer& AppDelegate::persistentContainer() {
    // Built on the first call only. Later calls return the same container even when its store
    // failed to load, so a factory installed afterwards has no effect on it.
    if (!persistentContainer_) {
        const auto& factory = storeFactory();
        auto container = std::make_unique<platform::NSPersistentContainer>(
            kModelName, factory ? factory(kModelName) : nullptr);
        // After a failed load the app carries on without its store: nothing in
        // the app reads it, and stopping would cost the user their letter.
        container->loadPersistentStores([](const platform::NSPersistentStoreDescription&,
                                           const std::optional<platform::Error>& error) {
            if (error) {
                platform::debugLine(unresolvedErrorReport(*error));
            }
        });
        persistentContainer_ = std::move(container);
    }
    return *persistentContainer_;
}

void AppDelegate::saveChanges() {
    auto& context = persistentContainer().viewContext();
    // Without changes no save is attempted.
    if (!context.hasChanges()) {
        return;
    }
    if (auto saved = context.save(); !saved) {
        platform::debugLine(unresolvedErrorReport(saved.error()));
    }
}

platform::NSManagedObjectContext* AppDelegate::loadedViewContext() {
    auto& container = persistentContainer();
    // Callers get null rather than a context whose store never loaded.
    return container.storeLoaded() ? &container.viewContext() : nullptr;
}

AppDelegate* AppDelegate::current() {
    // Null when the application has no delegate or its delegate is another class.
    return dynamic_cast<AppDelegate*>(platform::UIApplication::shared().delegate());
}

platform::InstallStep AppDelegate::storeFactoryStep(
    const platform::PersistentStoreFactory& factory) {
    // The undo installs an empty factory, so containers created after it get no store.
    return {"data store", [factory] { installStoreFactory(factory); },
            [] { installStoreFactory(nullptr); }};
}

void AppDelegate::installStoreFactory(platform::PersistentStoreFactory factory) {
    storeFactory() = std::move(factory);
}

platform::ApplicationDelegateClass appDelegateClass() {
    return [] { return std::make_shared<AppDelegate>(); };
}

}  // namespace shell
