#pragma once

// The application main function and the delegate roles it drives: launch,
// scene configuration, scene connection with a window made from the
// configuration's storyboard, the front end's event loop, then the move to
// the background and disconnection before the process exits.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <letterpad/platform/ui/application.h>

namespace platform {

// Launch options by key (for example "UIApplicationLaunchOptionsURLKey").
using LaunchOptions = std::map<std::string, std::string>;

struct UISceneConnectionOptions {
    std::vector<std::string> urls;
};

struct UISceneConfiguration {
    std::string name;
    std::string role;
    friend bool operator==(const UISceneConfiguration&, const UISceneConfiguration&) = default;
};

class UIApplicationDelegate {
  public:
    virtual ~UIApplicationDelegate() = default;
    virtual bool applicationDidFinishLaunchingWithOptions(UIApplication& application,
                                                          const LaunchOptions& options) = 0;
    virtual UISceneConfiguration applicationConfigurationForConnectingSceneSession(
        UIApplication& application, const UISceneSession& session,
        const UISceneConnectionOptions& options) = 0;
    virtual void applicationDidDiscardSceneSessions(UIApplication& /*application*/,
                                                    const std::vector<UISceneSession>& /*s*/) {}
};

class UIWindowSceneDelegate {
  public:
    virtual ~UIWindowSceneDelegate() = default;
    // The window the platform made for the scene, assigned before it connects.
    virtual std::shared_ptr<UIWindow> window() const = 0;
    virtual void setWindow(std::shared_ptr<UIWindow> window) = 0;

    virtual void sceneWillConnectToSession(UIScene& scene, const UISceneSession& session,
                                           const UISceneConnectionOptions& options) = 0;
    virtual void sceneDidDisconnect(UIScene& /*scene*/) {}
    virtual void sceneDidBecomeActive(UIScene& /*scene*/) {}
    virtual void sceneWillResignActive(UIScene& /*scene*/) {}
    virtual void sceneWillEnterForeground(UIScene& /*scene*/) {}
    virtual void sceneDidEnterBackground(UIScene& /*scene*/) {}
};

// A class named by the app, as a maker of its instances.
using ApplicationDelegateClass = std::function<std::shared_ptr<UIResponder>()>;
using SceneDelegateClass = std::function<std::shared_ptr<UIResponder>()>;

// One entry of the app's scene manifest: the storyboard a window of that
// configuration starts from, and its scene delegate class.
struct UISceneManifestEntry {
    std::string storyboardName;
    SceneDelegateClass delegateClass;
};
void registerSceneConfiguration(const std::string& name, UISceneManifestEntry entry);
void clearSceneConfigurations();

// The front end's part: runs its event loop for the connected, active app and
// returns the exit status. The headless front end drives the app from here.
using ApplicationEventLoop = std::function<int(UIApplication& application)>;
void setApplicationEventLoop(ApplicationEventLoop loop);

// Launches the app with the given application delegate class (no principal
// class besides UIApplication), connects one window scene, runs the event
// loop, then sends the scene to the background and disconnects it. Returns the
// event loop's status; 1 when the delegate class makes no application delegate.
int UIApplicationMain(int argc, char** argv, const std::optional<std::string>& principalClassName,
                      const ApplicationDelegateClass& delegateClass,
                      const LaunchOptions& options = {});

// The steps of UIApplicationMain, for front ends and tests that drive them.
// Each returns false when it could not proceed (reported as a debug line).
bool applicationLaunch(const ApplicationDelegateClass& delegateClass, const LaunchOptions& options);
std::shared_ptr<UIWindowScene> applicationConnectScene(const UISceneConnectionOptions& options);
void applicationEnterBackground(UIWindowScene& scene);
void applicationTerminate();

}  // namespace platform
