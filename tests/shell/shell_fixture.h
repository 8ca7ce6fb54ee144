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
    void getToken(platform::AppCheckTokenCompletion completion) override {
        completion(platform::AppCheckToken{"attested", {}}, std::nullopt);
    }
};

// The test platform with stand-in storyboards, an in-memory store and an App
// Attest maker that logs each provider it makes.
class ShellFixture {
  public:
    ShellFixture() {
        auto log = platform.log;
        platform::setAppAttestProviderMaker([log](const platform::BackendApp& app) {
            log->push_back("appAttest.make " + app.name);
            return std::make_shared<MadeProvider>();
        });
        shell::AppDelegate::installStoreFactory(platform::testing::inMemoryStoreFactory(store));
        shell::registerSceneManifest();
        auto& bundle = platform::Bundle::mainBundle();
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
    ~ShellFixture() {
        platform::applicationTerminate();
        platform::setAppAttestProviderMaker(nullptr);
        platform::setApplicationEventLoop(nullptr);
        shell::AppDelegate::installStoreFactory(nullptr);
    }
    ShellFixture(const ShellFixture&) = delete;
    ShellFixture& operator=(const ShellFixture&) = delete;

    platform::testing::TestPlatform platform;
    std::shared_ptr<platform::testing::InMemoryStoreState> store =
        std::make_shared<platform::testing::InMemoryStoreState>();
    std::map<std::string, int> loads;

    static std::string rootIdentifier(const platform::UIWindow& window) {
        const auto& root = window.rootViewController();
        return root ? root->storyboardIdentifier() : "";
    }
};

}  // namespace shell_testing
