/*
 * Exercises the shell's launch path through the test platform. Tests launch the application
 * delegate class and connect a scene, then check which storyboard becomes the window's root, what
 * the platform log records and in what order, and how saving behaves on background transitions.
 * Each test builds a ShellFixture first, and its destructor terminates the application and clears
 * the event loop, so no test inherits launched state. The routing tests are parameterised over the
 * stored intro flag. The other tests call SceneDelegate directly with a non-window scene, a window
 * scene without a window, or an application delegate of another class.
 */
#include <letterpad/shell/scene_delegate.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <letterpad/platform/defaults.h>
#include "shell_fixture.h"

namespace {

using shell_testing::ShellFixture;
using Log = std::vector<std::string>;

// The session-start line expected in the launch log, shared by the two tests that compare the
// whole log.
const std::string kSessionStart =
    "crashAnalytics.startSession LETTERPADDEVKEY00000 crashReporting=true logLevel=3";

// Pins the mapping: false (intro not shown) gives the onboarding tour, true gives the storyboard's
// initial screen.
TEST(FirstScreen, IsTheTourExactlyWhenTheIntroWasNotShown) {
    EXPECT_EQ(shell::firstScreenFor(false), shell::FirstScreen::OnboardingTour);
    EXPECT_EQ(shell::firstScreenFor(true), shell::FirstScreen::StoryboardInitial);
}

TEST(SceneDelegate, InstallsTheFactoryBeforeTheConfigurationCall) {
    ShellFixture f;
    // Configuring the backend asks for a token: the factory is already there.
    f.platform.backend->onConfigure = [] {
        // Requesting a token inside onConfigure makes the provider maker run during configuration,
        // so the expected log puts appAttest.make right after backend.configure.
        platform::AppCheck::shared().tokenForcingRefresh(false, [](auto, auto) {});
    };
    ASSERT_TRUE(platform::applicationLaunch(shell::appDelegateClass(), {}));
    auto scene = platform::applicationConnectScene({});
    ASSERT_NE(scene, nullptr);
    // The whole log is compared, so any extra, missing or reordered entry fails the test.
    EXPECT_EQ(*f.platform.log,
              (Log{"ads.start", kSessionStart, "backend.configure", "appAttest.make __DEFAULT__"}));
}

// One launch scenario: the stored intro flag if any, the storyboard identifier expected at the
// window's root, and how often the OnBoarding storyboard should load.
struct RoutingCase {
    std::string name;
    std::optional<bool> stored;  // nothing: a first launch
    std::string root;
    int tourLoads;
};

// Lets gtest show a case by its name field instead of its bytes.
void PrintTo(const RoutingCase& c, std::ostream* os) {
    *os << c.name;
}

class SceneRouting : public ::testing::TestWithParam<RoutingCase> {};

TEST_P(SceneRouting, PicksTheFirstScreen) {
    const RoutingCase& c = GetParam();
    ShellFixture f;
    // The flag is written only when the case has one, so the first-launch case has no stored value
    // at all.
    if (c.stored) {
        f.platform.defaults->setBool(*c.stored, "introShowed");
    }
    ASSERT_TRUE(platform::applicationLaunch(shell::appDelegateClass(), {}));
    auto scene = platform::applicationConnectScene({});
    ASSERT_NE(scene, nullptr);
    auto* delegate = dynamic_cast<shell::SceneDelegate*>(scene->delegate.get());
    ASSERT_NE(delegate, nullptr);
    ASSERT_NE(delegate->window(), nullptr);
    EXPECT_EQ(ShellFixture::rootIdentifier(*delegate->window()), c.root);
    EXPECT_TRUE(delegate->window()->isKeyWindow());
    // OnBoarding loads once only when the tour is shown, while Main loads exactly once in every
    // case, even when the tour is the root.
    EXPECT_EQ(f.loads["OnBoarding"], c.tourLoads);
    EXPECT_EQ(f.loads["Main"], 1);
    // The registered default never overrides what is stored.
    EXPECT_EQ(platform::UserDefaults::standard().boolForKey("introShowed"),
              c.stored.value_or(false));
}

// No stored flag and stored false both route to the tour, and stored true goes to the home
// navigation controller; the lambda names each instantiation after its case.
INSTANTIATE_TEST_SUITE_P(
    Launches, SceneRouting,
    ::testing::Values(RoutingCase{"FirstLaunch", std::nullopt, "OnBoardingViewController", 1},
                      RoutingCase{"StoredFalse", false, "OnBoardingViewController", 1},
                      RoutingCase{"AfterTheTour", true, "HomeNavigationController", 0}),
    [](const ::testing::TestParamInfo<RoutingCase>& info) { return info.param.name; });

// With nothing stored it reads false. A true stored afterwards wins and stays true on repeated
// calls, so the registered default never replaces the stored value.
TEST(SceneDelegate, IsIntroShownRegistersFalseUnderAStoredTrue) {
    ShellFixture f;
    shell::SceneDelegate delegate;
    EXPECT_FALSE(delegate.isIntroShown());
    f.platform.defaults->setBool(true, "introShowed");
    EXPECT_TRUE(delegate.isIntroShown());
    EXPECT_TRUE(delegate.isIntroShown());
}

class OtherScene final : public platform::UIScene {};

// A scene that is not a window scene makes the delegate do nothing: no log entry and no storyboard
// load.
TEST(SceneDelegate, IgnoresASceneThatIsNotAWindowScene) {
    ShellFixture f;
    shell::SceneDelegate delegate;
    OtherScene scene;
    delegate.sceneWillConnectToSession(scene, {}, {});
    EXPECT_TRUE(f.platform.log->empty());
    EXPECT_EQ(f.loads["OnBoarding"], 0);
}

// A bare window scene still configures the backend and loads the tour storyboard (no flag is
// stored), but no window is made, so nothing is shown.
TEST(SceneDelegate, WithoutAWindowDecidesButShowsNothing) {
    ShellFixture f;
    shell::SceneDelegate delegate;
    platform::UIWindowScene scene;
    delegate.sceneWillConnectToSession(scene, {}, {});
    EXPECT_EQ(*f.platform.log, (Log{"backend.configure"}));
    EXPECT_EQ(f.loads["OnBoarding"], 1);
    EXPECT_EQ(delegate.window(), nullptr);
}

// The persistent container is made lazily on the first background transition, which applies
// nothing. After a note is inserted, the next transition applies once, and the third, with no new
// changes, does not. The store is loaded only once in all.
TEST(SceneDelegate, EachBackgroundTransitionSavesOnce) {
    ShellFixture f;
    ASSERT_TRUE(platform::applicationLaunch(shell::appDelegateClass(), {}));
    auto scene = platform::applicationConnectScene({});
    ASSERT_NE(scene, nullptr);
    auto* app = dynamic_cast<shell::AppDelegate*>(platform::UIApplication::shared().delegate());
    ASSERT_NE(app, nullptr);
    EXPECT_FALSE(app->hasPersistentContainer());

    platform::applicationEnterBackground(*scene);
    EXPECT_TRUE(app->hasPersistentContainer());
    EXPECT_EQ(f.store->applies, 0);

    app->persistentContainer().viewContext().insertObject("Note");
    platform::applicationEnterBackground(*scene);
    EXPECT_EQ(f.store->applies, 1);
    platform::applicationEnterBackground(*scene);
    EXPECT_EQ(f.store->applies, 1);
    EXPECT_EQ(f.store->loads, 1);
}

class OtherAppDelegate final : public platform::UIResponder {};

// Entering the background under a delegate of another class creates no model and writes no debug
// output.
TEST(SceneDelegate, IgnoresAnApplicationDelegateOfAnotherClass) {
    ShellFixture f;
    platform::UIApplication::shared().setDelegate(std::make_shared<OtherAppDelegate>());
    shell::SceneDelegate delegate;
    platform::UIWindowScene scene;
    delegate.sceneDidEnterBackground(scene);
    EXPECT_TRUE(f.store->createdModels.empty());
    EXPECT_TRUE(f.platform.debug.lines().empty());
}

// UIApplicationMain returns the injected loop's value (7). The note inserted inside the loop is
// applied once, and afterwards no scene or application delegate remains. No token is requested, so
// the log has no appAttest.make.
TEST(UIApplicationMain, LaunchesConnectsRunsThenSavesInTheBackground) {
    ShellFixture f;
    f.platform.defaults->setBool(true, "introShowed");
    platform::setApplicationEventLoop([&](platform::UIApplication& application) {
        f.platform.log->push_back("eventLoop");
        auto* app = dynamic_cast<shell::AppDelegate*>(application.delegate());
        app->persistentContainer().viewContext().insertObject("Note");
        return 7;
    });
    // argv is built from writable arrays ending in a null pointer, as the C main convention
    // expects.
    char name[] = "letterpad";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(platform::UIApplicationMain(1, argv, std::nullopt, shell::appDelegateClass()), 7);
    EXPECT_EQ(*f.platform.log, (Log{"ads.start", kSessionStart, "backend.configure", "eventLoop"}));
    EXPECT_EQ(f.store->applies, 1);
    EXPECT_TRUE(platform::UIApplication::shared().connectedScenes().empty());
    EXPECT_EQ(platform::UIApplication::shared().delegate(), nullptr);
}

// The corner radius set on the view is stored on its layer, and reading it back through either
// returns the same value.
TEST(CornerRadius, ReadsBackWhatWasWrittenThroughTheLayer) {
    platform::UIView view;
    view.setCornerRadius(12);
    EXPECT_EQ(view.cornerRadius(), 12);
    EXPECT_EQ(view.layer().cornerRadius, 12);
}

}  // namespace
