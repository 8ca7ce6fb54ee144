/*
 * Runs the app's life cycle over the shared UIApplication. Launch makes and keeps the application
 * delegate. Scene connection asks that delegate for a configuration name, looks the name up in a
 * static manifest, builds the window from the entry's storyboard and walks the scene delegate into
 * the active state. Termination disconnects every scene and drops the delegate. The manifest and
 * event loop are process-wide and persist until replaced or cleared.
 */
#include <letterpad/platform/ui/application_main.h>

#include <utility>

#include <letterpad/platform/debug_log.h>
#include <letterpad/platform/ui/bundle.h>

namespace platform {

namespace {

std::map<std::string, UISceneManifestEntry>& sceneManifest() {
    static std::map<std::string, UISceneManifestEntry> manifest;
    return manifest;
}

// Empty until a front end sets one; UIApplicationMain then skips the loop and returns 0.
ApplicationEventLoop& eventLoop() {
    static ApplicationEventLoop loop;
    return loop;
}

// Null when the scene has no delegate or its delegate is not a window scene delegate.
UIWindowSceneDelegate* sceneDelegateOf(UIScene& scene) {
    return dynamic_cast<UIWindowSceneDelegate*>(scene.delegate.get());
}

}  // namespace

void registerSceneConfiguration(const std::string& name, UISceneManifestEntry entry) {
    // Registering an existing name replaces its entry.
    sceneManifest()[name] = std::move(entry);
}

void clearSceneConfigurations() {
    sceneManifest().clear();
}

void setApplicationEventLoop(ApplicationEventLoop loop) {
    eventLoop() = std::move(loop);
}

bool applicationLaunch(const ApplicationDelegateClass& delegateClass,
                       const LaunchOptions& options) {
    auto& application = UIApplication::shared();
    std::shared_ptr<UIResponder> made = delegateClass ? delegateClass() : nullptr;
    auto* delegate = dynamic_cast<UIApplicationDelegate*>(made.get());
    if (delegate == nullptr) {
        debugLine("The application delegate class makes no application delegate.");
        return false;
    }
    // The delegate is stored before the launch callback, so application.delegate() already returns
    // it inside that callback.
    application.setDelegate(std::move(made));
    // The delegate's answer decides nothing here: the platform carries on.
    delegate->applicationDidFinishLaunchingWithOptions(application, options);
    return true;
}

std::shared_ptr<UIWindowScene> applicationConnectScene(const UISceneConnectionOptions& options) {
    auto& application = UIApplication::shared();
    auto* delegate = dynamic_cast<UIApplicationDelegate*>(application.delegate());
    if (delegate == nullptr) {
        debugLine("No application delegate to configure the scene.");
        return nullptr;
    }
    auto scene = std::make_shared<UIWindowScene>();
    UISceneConfiguration configuration =
        delegate->applicationConfigurationForConnectingSceneSession(application, scene->session(),
                                                                    options);
    // An unknown name leaves the new scene unconnected and returns null; the configuration's role
    // is not consulted.
    auto entry = sceneManifest().find(configuration.name);
    if (entry == sceneManifest().end()) {
        debugLine("No scene configuration named \"" + configuration.name + "\" in the manifest.");
        return nullptr;
    }
    // An entry without a delegate class still connects, just with no scene callbacks.
    scene->delegate = entry->second.delegateClass ? entry->second.delegateClass() : nullptr;
    auto window = std::make_shared<UIWindow>(scene.get());
    window->setRootViewController(UIStoryboard::storyboardWithName(entry->second.storyboardName)
                                      .instantiateInitialViewController());
    scene->window = window;
    // The scene is connected before the callbacks, so connectedScenes already lists it while
    // sceneWillConnectToSession runs.
    application.connectScene(scene);
    if (auto* sceneDelegate = sceneDelegateOf(*scene)) {
        sceneDelegate->setWindow(window);
        sceneDelegate->sceneWillConnectToSession(*scene, scene->session(), options);
        sceneDelegate->sceneWillEnterForeground(*scene);
        sceneDelegate->sceneDidBecomeActive(*scene);
    }
    return scene;
}

void applicationEnterBackground(UIWindowScene& scene) {
    if (auto* sceneDelegate = sceneDelegateOf(scene)) {
        sceneDelegate->sceneWillResignActive(scene);
        sceneDelegate->sceneDidEnterBackground(scene);
    }
}

void applicationTerminate() {
    auto& application = UIApplication::shared();
    // Each scene delegate hears sceneDidDisconnect before the list is cleared and the application
    // delegate is released.
    for (const auto& scene : application.connectedScenes()) {
        if (auto* sceneDelegate = sceneDelegateOf(*scene)) {
            sceneDelegate->sceneDidDisconnect(*scene);
        }
    }
    application.disconnectAll();
    application.setDelegate(nullptr);
}

int UIApplicationMain(int /*argc*/, char** /*argv*/,
                      const std::optional<std::string>& principalClassName,
                      const ApplicationDelegateClass& delegateClass, const LaunchOptions& options) {
    // An absent name and "UIApplication" are both accepted; anything else returns 1 before launch.
    if (principalClassName && *principalClassName != "UIApplication") {
        debugLine("Unknown principal class \"" + *principalClassName + "\".");
        return 1;
    }
    if (!applicationLaunch(delegateClass, options)) {
        return 1;
    }
    // A failed connection returns null, yet the event loop still runs; only the background step is
    // skipped.
    auto scene = applicationConnectScene({});
    int status = 0;
    if (const auto& loop = eventLoop()) {
        status = loop(UIApplication::shared());
    }
    if (scene) {
        applicationEnterBackground(*scene);
    }
    applicationTerminate();
    return status;
}

}  // namespace platform
