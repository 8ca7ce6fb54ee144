/*
 * Sets up one shell test. It builds the test platform with an in-memory store, the shell's scene
 * manifest, a step that empties the main bundle, and a provider maker that logs each provider it
 * makes. It then registers the two storyboards the shell loads and counts their loads by name.
 * store is declared before platform because platform's store factory step captures it. The
 * destructor terminates the application and clears the event loop.
 */
#pragma once

#include <map>
#include <memory>
#include <string>

#include <letterpad/platform/attestation.h>
#include <letterpad/platform/testing/in_memory_persistence.h>
#include <letterpad/platform/testing/test_platform.h>
#include <letterpad/platform/ui/application_main.h>
#include <letterpad/platform/ui/bundle.h>
#include <letterpad/shell/app_delegate.h>
#include <letterpad/shell/scene_delegate.h>

namespace shell_testing {

// A provider that only records that it was made.
class MadeProvider final : public platform::AppCheckProvider {
  public:
    // Completes at once with a fixed token and no error, so a token request never waits.
    void getToken(platform::AppCheckTokenCompletion completion) override {
        completion(platform::AppCheckToken{"attested", {}}, std::nullopt);
    }
};

// The test platform with stand-in storyboards, an in-memory store and an App
// Attest maker that logs each provider it makes.
class ShellFixture {
  public:
    ShellFixture() {
        auto& bundle = platform::Bundle::mainBundle();
        // Each storyboard counts every load and returns a controller only for its own initial
        // identifier; any other identifier gives null.
        bundle.registerStoryboard(
            "Main",
            [this](const std::string& id) -> std::shared_ptr<platform::UIViewController> {
                ++loads["Main"];
                return id == "HomeNavigationController"
                           ? std::make_shared<platform::UIViewController>()
                           : nullptr;
            },
            "HomeNavigationController");
        bundle.registerStoryboard(
            "OnBoarding",
            [this](const std::string& id) -> std::shared_ptr<platform::UIViewController> {
                ++loads["OnBoarding"];
                return id == "OnBoardingViewController"
                           ? std::make_shared<platform::UIViewController>()
                           : nullptr;
            },
            "OnBoardingViewController");
    }
    // Terminating and then clearing the event loop resets the shared application, so the next test
    // launches fresh.
    ~ShellFixture() {
        platform::applicationTerminate();
        platform::setApplicationEventLoop(nullptr);
    }
    ShellFixture(const ShellFixture&) = delete;
    ShellFixture& operator=(const ShellFixture&) = delete;

    std::shared_ptr<platform::testing::InMemoryStoreState> store =
        std::make_shared<platform::testing::InMemoryStoreState>();
    // The maker logs the app's name, so tests see when and for which app a provider was made.
    platform::testing::TestPlatform platform{
        {.steps = {shell::AppDelegate::storeFactoryStep(
                       platform::testing::inMemoryStoreFactory(store)),
                   shell::sceneManifestStep(),
                   {"stand-in storyboards", nullptr,
                    [] { platform::Bundle::mainBundle().removeAll(); }}},
         .appAttestProviderMaker = [this](const platform::BackendApp& app) {
             platform.log->push_back("appAttest.make " + app.name);
             return std::make_shared<MadeProvider>();
         }}};
    // Load counts by storyboard name; std::map's operator[] makes a name never loaded read as 0.
    std::map<std::string, int> loads;

    // Empty string when the window has no root controller.
    static std::string rootIdentifier(const platform::UIWindow& window) {
        const auto& root = window.rootViewController();
        return root ? root->storyboardIdentifier() : "";
    }
};

}  // namespace shell_testing
