#pragma once

// A run loop pumped by its caller, with a virtual clock: tests advance time
// explicitly; the headless front end lets it follow real time.

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include <letterpad/platform/runloop.h>

namespace platform {

class HeadlessRunLoop final : public RunLoop {
  public:
    explicit HeadlessRunLoop(Clock::time_point start = Clock::time_point{});

    void async(std::function<void()> task) override;
    TimerId schedule(double delaySeconds, std::function<void()> task) override;
    void cancel(TimerId id) override;
    Clock::time_point now() const override;

    // Runs posted tasks and timers due at the current virtual time until
    // none is left. Returns how many ran.
    int runUntilIdle();
    // Moves the virtual clock forward, firing timers in due order, each at
    // its own time, and running posted tasks in between.
    void advance(double seconds);
    // Blocks the calling thread until a task is posted from another thread
    // or `realSeconds` pass, while the virtual clock follows real time and
    // fires the timers that fall due. Returns when `done` holds or time is up.
    bool runUntil(const std::function<bool()>& done, double realSeconds);

    bool hasPendingTimers() const;

  private:
    bool runOnePosted();
    bool fireOneDueTimer();

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
    // Keyed by (due time, id) so equal due times fire in scheduling order.
    std::map<std::pair<Clock::time_point, TimerId>, std::function<void()>> timers_;
    Clock::time_point now_;
    TimerId nextId_ = 1;
};

}  // namespace platform
