/*
 * Tests a queue that runs work later on the GUI thread. Tasks posted from any thread run in
 * posting order on the GUI thread, never inside the call to async. Timers fire by due time, and a
 * cancelled one never fires. Destroying the queue drops anything still waiting.
 */
#include "main_queue_qt.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <string>
#include <thread>
#include <vector>

#include "desktop_app.h"

namespace desktop_testing {
namespace {

using letterpad::desktop::DesktopApp;
using letterpad::desktop::MainQueueQt;

TEST(MainQueueQt, RunsPostedTasksInOrderOnTheGuiThread) {
    MainQueueQt queue;
    std::vector<std::string> ran;
    std::vector<bool> onGuiThread;
    std::thread other([&] {
        queue.async([&] {
            ran.push_back("from another thread");
            onGuiThread.push_back(QThread::currentThread() == qApp->thread());
        });
    });
    // The join comes before the second post, so "from another thread" is always queued first and
    // the order is fixed.
    other.join();
    queue.async([&] { ran.push_back("second"); });
    EXPECT_TRUE(ran.empty()) << "nothing runs inside async";
    EXPECT_TRUE(DesktopApp::waitUntil([&] { return ran.size() == 2; }, 5000));
    EXPECT_EQ(ran, (std::vector<std::string>{"from another thread", "second"}));
    EXPECT_EQ(onGuiThread, std::vector<bool>{true});
}

TEST(MainQueueQt, FiresTimersInDueOrderAndNeverACancelledOne) {
    MainQueueQt queue;
    std::vector<std::string> fired;
    queue.schedule(0.06, [&] { fired.push_back("later"); });
    const auto cancelled = queue.schedule(0.01, [&] { fired.push_back("cancelled"); });
    queue.schedule(0.02, [&] { fired.push_back("sooner"); });
    queue.cancel(cancelled);
    queue.cancel(987654);  // unknown: nothing happens
    EXPECT_EQ(queue.pendingTimers(), 2u);
    EXPECT_TRUE(DesktopApp::waitUntil([&] { return fired.size() == 2; }, 5000));
    // A further 30 ms wait gives a cancelled timer time to fire late, if it were going to.
    DesktopApp::waitUntil([] { return false; }, 30);
    EXPECT_EQ(fired, (std::vector<std::string>{"sooner", "later"}));
    EXPECT_EQ(queue.pendingTimers(), 0u);
}

TEST(MainQueueQt, DropsWhatIsStillQueuedWhenItGoes) {
    bool ran = false;
    {
        MainQueueQt queue;
        queue.async([&] { ran = true; });
        // Even a zero delay does not run at once. The queue is destroyed before the event loop
        // runs, so neither task may run.
        queue.schedule(0, [&] { ran = true; });
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace desktop_testing
