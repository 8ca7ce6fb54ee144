/*
 * Tests the failure paths of UIApplicationMain using the shell fixture's recorded debug output. A
 * delegate factory that returns a plain responder, or a principal class name it does not know,
 * makes it return 1 before the replaceable event loop runs. A delegate naming a configuration
 * missing from the manifest is reported, but the loop still runs once with no connected scene and
 * the exit code is 0.
 */
#include <letterpad/platform/ui/application_main.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_fixture.h"

namespace {

using shell_testing::ShellFixture;
using Log = std::vector<std::string>;

// An application delegate that names a configuration the manifest lacks.
class UnlistedConfigurationDelegate final : public platform::UIResponder,
                                            public platform::UIApplicationDelegate {
  public:
    // Launch succeeds, so the run goes on to ask for a scene configuration.
    bool applicationDidFinishLaunchingWithOptions(platform::UIApplication&,
                                                  const platform::LaunchOptions&) override {
        return true;
    }
    platform::UISceneConfiguration applicationConfigurationForConnectingSceneSession(
        platform::UIApplication&, const platform::UISceneSession& session,
        const platform::UISceneConnectionOptions&) override {
        return {"Unlisted Configuration", session.role};
    }
};

TEST(UIApplicationMain, RefusesADelegateClassThatMakesNoApplicationDelegate) {
    ShellFixture f;
    bool ran = false;
    // Replaces the event loop so the test can see whether UIApplicationMain got as far as running
    // it.
    platform::setApplicationEventLoop([&](platform::UIApplication&) {
        ran = true;
        return 0;
    });
    EXPECT_EQ(platform::UIApplicationMain(0, nullptr, std::nullopt,
                                          [] { return std::make_shared<platform::UIResponder>(); }),
              1);
    EXPECT_FALSE(ran);
    EXPECT_EQ(f.platform.debug.lines(),
              (Log{"The application delegate class makes no application delegate."}));
}

TEST(UIApplicationMain, RefusesAnUnknownPrincipalClass) {
    ShellFixture f;
    EXPECT_EQ(platform::UIApplicationMain(0, nullptr, "MyApplication", shell::appDelegateClass()),
              1);
    EXPECT_EQ(f.platform.debug.lines(), (Log{"Unknown principal class \"MyApplication\"."}));
    // The empty platform log shows the real delegate's launch never ran once the principal class
    // was refused.
    EXPECT_TRUE(f.platform.log->empty());
}

TEST(UIApplicationMain, RunsWithoutASceneWhenTheConfigurationIsNotInTheManifest) {
    ShellFixture f;
    int runs = 0;
    platform::setApplicationEventLoop([&](platform::UIApplication& application) {
        ++runs;
        EXPECT_TRUE(application.connectedScenes().empty());
        return 0;
    });
    EXPECT_EQ(platform::UIApplicationMain(
                  0, nullptr, std::nullopt,
                  [] { return std::make_shared<UnlistedConfigurationDelegate>(); }),
              0);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(f.platform.debug.lines(),
              (Log{"No scene configuration named \"Unlisted Configuration\" in the manifest."}));
}

}  // namespace
