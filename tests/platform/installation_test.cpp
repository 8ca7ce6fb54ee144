/*
 * Checks the platform installation lifecycle. Creating an Installation from InstallationParts runs
 * each step's install action in list order. It points the global main loop and main screen bounds
 * at the supplied values and marks the platform active. Resetting or destroying it runs the undo
 * actions in reverse and restores the screen bounds. A second concurrent installation, or one with
 * no main loop, is refused with an error value, and asking for services with nothing installed
 * aborts the process.
 */
#include <letterpad/platform/installation.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <letterpad/platform/headless_run_loop.h>
#include <letterpad/platform/runloop.h>
#include <letterpad/platform/ui/application.h>

namespace {

using platform::InstallationParts;
using platform::InstallStep;

// Builds a step whose install and undo closures append tagged entries to the shared log, so a test
// can read back the exact order of calls. The log is captured by reference and must outlive the
// step.
InstallStep recorded(std::vector<std::string>& log, const std::string& name) {
    return {name, [&log, name] { log.push_back("install " + name); },
            [&log, name] { log.push_back("undo " + name); }};
}

TEST(Installation, InstallsInOrderAndUndoesInReverse) {
    platform::HeadlessRunLoop loop(platform::Clock::from_time_t(0));
    std::vector<std::string> log;
    {
        InstallationParts parts;
        parts.mainLoop = &loop;
        parts.screenBounds = platform::CGRect{0, 0, 100, 200};
        parts.steps = {recorded(log, "store"), recorded(log, "endpoint"), recorded(log, "bundle")};
        const auto before = platform::UIScreen::mainScreen().bounds();
        auto installation = platform::Installation::create(std::move(parts));
        ASSERT_TRUE(installation.has_value());
        EXPECT_TRUE(platform::Installation::active());
        EXPECT_EQ(&platform::mainLoop(), &loop);
        EXPECT_EQ(platform::UIScreen::mainScreen().bounds().size.height, 200);
        // Resetting here restores the screen bounds; leaving the scope then destroys the
        // installation. The log check below shows exactly three undo entries, so undo ran once per
        // step even though both reset and destruction happened.
        installation->reset();
        EXPECT_EQ(platform::UIScreen::mainScreen().bounds().size.height, before.size.height);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"install store", "install endpoint", "install bundle",
                                             "undo bundle", "undo endpoint", "undo store"}));
    EXPECT_FALSE(platform::Installation::active());
}

TEST(Installation, RefusesASecondOneAndOneWithoutALoop) {
    platform::HeadlessRunLoop loop(platform::Clock::from_time_t(0));
    InstallationParts parts;
    parts.mainLoop = &loop;
    auto first = platform::Installation::create(parts);
    ASSERT_TRUE(first.has_value());
    auto second = platform::Installation::create(parts);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().localizedDescription, "the platform is already installed");
    // The first installation is reset so the loopless attempt below is made with nothing
    // installed.
    first->reset();

    auto loopless = platform::Installation::create(InstallationParts{});
    ASSERT_FALSE(loopless.has_value());
    EXPECT_EQ(loopless.error().localizedDescription, "an installation needs a main loop");
}

TEST(InstallationDeathTest, ServicesWithoutAnInstallationIsAWiringFault) {
    // The dying process must print the given message. The cast discards the returned services so
    // the call is a plain statement.
    EXPECT_DEATH(static_cast<void>(platform::services()), "no platform installed");
}

}  // namespace
