#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace platform {

using Clock = std::chrono::system_clock;
using TimerId = std::uint64_t;

// The app's one thread of its own. `async` may be called from any thread;
// everything else belongs to the main thread.
class RunLoop {
  public:
    virtual ~RunLoop() = default;
    virtual void async(std::function<void()> task) = 0;
    virtual TimerId schedule(double delaySeconds, std::function<void()> task) = 0;
    virtual void cancel(TimerId id) = 0;
    virtual Clock::time_point now() const = 0;
};

// The run loop that `MainQueue` and the animator post to. Installed once by
// the front end (or a test) before any app code runs.
RunLoop& mainLoop();
void setMainLoop(RunLoop* loop);

struct MainQueue {
    static void async(std::function<void()> task) { mainLoop().async(std::move(task)); }
    static TimerId asyncAfter(double seconds, std::function<void()> task) {
        return mainLoop().schedule(seconds, std::move(task));
    }
};

}  // namespace platform
