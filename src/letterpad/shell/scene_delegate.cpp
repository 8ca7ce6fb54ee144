/*
 * Sets up a connecting window scene and saves the data store when a scene goes to the background.
 * On connection the steps run in a fixed order: register the App Check provider factory, configure
 * the backend if one exists, pick the first screen from the stored intro flag, then show the
 * window. The scene manifest registers a factory that makes a new SceneDelegate for the "Default
 * Configuration" scene.
 */
#include <letterpad/shell/scene_delegate.h>

#include <letterpad/onboarding/onboarding_view_controller.h>
#include <letterpad/platform/analytics.h>
#include <letterpad/platform/attestation.h>
#include <letterpad/platform/defaults.h>
#include <letterpad/platform/services.h>
#include <letterpad/platform/ui/bundle.h>
#include <letterpad/shell/app_delegate.h>
#include <letterpad/shell/my_app_check_provider_factory.h>

namespace shell {

FirstScreen firstScreenFor(bool introShowed) {
    return introShowed ? FirstScreen::StoryboardInitial : FirstScreen::OnboardingTour;
}

void SceneDelegate::sceneWillConnectToSession(platform::UIScene& scene,
                                              const platform::UISceneSession& /*session*/,
                                              const platform::UISceneConnectionOptions& /*o*/) {
    // Scenes that are not window scenes get no attestation, backend or window setup.
    if (dynamic_cast<platform::UIWindowScene*>(&scene) == nullptr) {
        return;
    }
    // The factory must be in place before the configuration call.
    platform::AppCheck::setProviderFactory(std::make_shared<MyAppCheckProviderFactory>());
    if (auto& backend = platform::services().backend) {
        backend->configure();
    }
    // Only the tour replaces the root view controller; otherwise the window keeps the root the
    // storyboard gave it. Without a window the tour is built and then dropped.
    if (firstScreenFor(isIntroShown()) == FirstScreen::OnboardingTour) {
        auto tour = platform::UIStoryboard::storyboardWithName("OnBoarding")
                        .instantiateViewControllerWithIdentifier("OnBoardingViewController");
        if (window_) {
            window_->setRootViewController(std::move(tour));
        }
    }
    if (window_) {
        window_->makeKeyAndVisible();
    }
}

void SceneDelegate::sceneDidDisconnect(platform::UIScene& /*scene*/) {}
void SceneDelegate::sceneDidBecomeActive(platform::UIScene& /*scene*/) {}
void SceneDelegate::sceneWillResignActive(platform::UIScene& /*scene*/) {}
void SceneDelegate::sceneWillEnterForeground(platform::UIScene& /*scene*/) {}

void SceneDelegate::sceneDidEnterBackground(platform::UIScene& /*scene*/) {
    // When the application's delegate is of another type, nothing is saved.
    if (auto* appDelegate =
            dynamic_cast<AppDelegate*>(platform::UIApplication::shared().delegate())) {
        appDelegate->saveChanges();
    }
}

bool SceneDelegate::isIntroShown() {
    return onboarding::isIntroShown();
}

platform::InstallStep sceneManifestStep() {
    return {"scene manifest", registerSceneManifest, platform::clearSceneConfigurations};
}

void registerSceneManifest() {
    platform::registerSceneConfiguration(
        "Default Configuration", {"Main", [] { return std::make_shared<SceneDelegate>(); }});
}

}  // namespace shell
