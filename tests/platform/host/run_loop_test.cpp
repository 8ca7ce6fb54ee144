// The headless run loop: posted tasks, timers on the virtual clock in due
// order, and posts from other threads waking a waiting loop.

#include <letterpad/platform/headless_run_loop.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using platform::Clock;
using platform::HeadlessRunLoop;

// schedule takes a delay in seconds from loop.now(); async work runs on runUntilIdle without
// moving the virtual clock.
TEST(HeadlessRunLoop, FiresTimersInDueOrderAtTheirOwnTimes) {
    HeadlessRunLoop loop(Clock::from_time_t(1000));
    std::vector<std::string> ran;
    // Each task records its name and the clock's offset from the start at 1000 s.
    auto at = [&](const char* name) {
        return [&, name] {
            ran.push_back(std::string(name) + "@" +
                          std::to_string(Clock::to_time_t(loop.now()) - 1000));
        };
    };
    loop.schedule(2, at("b"));
    loop.schedule(1, at("a"));
    auto cancelled = loop.schedule(1.5, at("never"));
    loop.schedule(2, at("b2"));
    loop.async(at("now"));
    // A cancelled handle never fires, even though its due time falls inside the later advance.
    loop.cancel(cancelled);
    loop.runUntilIdle();
    EXPECT_EQ(ran, std::vector<std::string>{"now@0"});
    // 1.9 s passes a's time (1) but not b's (2); the next 0.1 s reaches 2, where b and b2 fire in
    // the order they were scheduled.
    loop.advance(1.9);
    EXPECT_EQ(ran, (std::vector<std::string>{"now@0", "a@1"}));
    loop.advance(0.1);
    EXPECT_EQ(ran, (std::vector<std::string>{"now@0", "a@1", "b@2", "b2@2"}));
    EXPECT_FALSE(loop.hasPendingTimers());
}

TEST(HeadlessRunLoop, TimersScheduledByTimersFireWithinTheSameAdvance) {
    HeadlessRunLoop loop;
    int fired = 0;
    // The inner timer is due at 1 + 1 = 2, which is still inside advance(2), so it fires in the
    // same call.
    loop.schedule(1, [&] { loop.schedule(1, [&] { ++fired; }); });
    loop.advance(2);
    EXPECT_EQ(fired, 1);
}

TEST(HeadlessRunLoop, APostFromAnotherThreadWakesRunUntil) {
    HeadlessRunLoop loop(Clock::now());
    bool done = false;
    std::thread worker([&] { loop.async([&] { done = true; }); });
    // runUntil waits up to 30 s of real time and returns true once the predicate holds after the
    // posted task runs.
    EXPECT_TRUE(loop.runUntil([&] { return done; }, 30));
    worker.join();
    // A predicate that never holds makes runUntil return false after the 0.05 s limit.
    EXPECT_FALSE(loop.runUntil([] { return false; }, 0.05)) << "gives up when time is out";
}

}  // namespace
