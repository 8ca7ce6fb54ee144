#pragma once

#include <memory>

#include <letterpad/platform/installation.h>
#include <letterpad/platform/ui/application_main.h>

namespace shell {

// The first screen of a connecting scene.
enum class FirstScreen { OnboardingTour, StoryboardInitial };

// The tour exactly when "introShowed" is not true.
FirstScreen firstScreenFor(bool introShowed);

// The window scene's delegate: sets up attestation and the backend, picks the
// first screen, and has the data store saved when the scene goes away.
class SceneDelegate : public platform::UIResponder, public platform::UIWindowSceneDelegate {
  public:
    std::shared_ptr<platform::UIWindow> window() const override { return window_; }
    void setWindow(std::shared_ptr<platform::UIWindow> window) override {
        window_ = std::move(window);
    }

    void sceneWillConnectToSession(platform::UIScene& scene,
                                   const platform::UISceneSession& session,
                                   const platform::UISceneConnectionOptions& options) override;
    void sceneDidDisconnect(platform::UIScene& scene) override;
    void sceneDidBecomeActive(platform::UIScene& scene) override;
    void sceneWillResignActive(platform::UIScene& scene) override;
    void sceneWillEnterForeground(platform::UIScene& scene) override;
    void sceneDidEnterBackground(platform::UIScene& scene) override;

    // Registers the default false for "introShowed" and returns its value.
    bool isIntroShown();

  private:
    std::shared_ptr<platform::UIWindow> window_;
};

// The app's scene manifest: "Default Configuration" starts its window from
// storyboard "Main" with a SceneDelegate.
void registerSceneManifest();
// The manifest as a step of the platform installation; undone, it is empty.
platform::InstallStep sceneManifestStep();

}  // namespace shell
