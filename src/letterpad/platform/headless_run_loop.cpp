/*
 * Runs a caller-pumped run loop on a virtual clock that only moves when advance or runUntil moves
 * it. Posted tasks sit in a FIFO deque, and timers sit in a map ordered by due time and then id,
 * both guarded by one mutex. Each task is moved out under the lock and run after the lock is
 * released, so tasks may post, schedule or cancel without deadlocking. Other threads may call
 * async, whose notify wakes a runUntil that is waiting.
 */
#include <letterpad/platform/headless_run_loop.h>

#include <chrono>

namespace platform {

HeadlessRunLoop::HeadlessRunLoop(Clock::time_point start) : now_(start) {}

void HeadlessRunLoop::async(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
}

TimerId HeadlessRunLoop::schedule(double delaySeconds, std::function<void()> task) {
    std::lock_guard lock(mutex_);
    // A negative delay is clamped to zero, so the timer is due at once and fires on the next pump.
    if (delaySeconds < 0) {
        delaySeconds = 0;
    }
    // Due times count from the virtual now_, not from real time.
    auto due = now_ + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(delaySeconds));
    TimerId id = nextId_++;
    timers_.emplace(std::make_pair(due, id), std::move(task));
    return id;
}

void HeadlessRunLoop::cancel(TimerId id) {
    std::lock_guard lock(mutex_);
    std::erase_if(timers_, [id](const auto& entry) { return entry.first.second == id; });
}

Clock::time_point HeadlessRunLoop::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

bool HeadlessRunLoop::hasPendingTimers() const {
    std::lock_guard lock(mutex_);
    return !timers_.empty();
}

bool HeadlessRunLoop::runOnePosted() {
    std::function<void()> task;
    {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) {
            return false;
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    task();
    return true;
}

bool HeadlessRunLoop::fireOneDueTimer() {
    std::function<void()> task;
    {
        std::lock_guard lock(mutex_);
        // Only the earliest timer is looked at; if it is not yet due, no later one is either.
        if (timers_.empty() || timers_.begin()->first.first > now_) {
            return false;
        }
        task = std::move(timers_.begin()->second);
        timers_.erase(timers_.begin());
    }
    task();
    return true;
}

int HeadlessRunLoop::runUntilIdle() {
    int ran = 0;
    for (;;) {
        // Posted tasks go first, so a timer fires only once the queue is empty; a task that keeps
        // reposting itself keeps this loop from returning.
        if (runOnePosted() || fireOneDueTimer()) {
            ++ran;
            continue;
        }
        return ran;
    }
}

// For example, with now at 0, timers due at 1 and 3, and advance(2): the clock stops at 1 to fire
// the first timer, then the second is past the target, so the clock is set to 2.
void HeadlessRunLoop::advance(double seconds) {
    auto target =
        now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    runUntilIdle();
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (timers_.empty() || timers_.begin()->first.first > target) {
                now_ = target;
                break;
            }
            // The max keeps the clock from ever moving backwards.
            now_ = std::max(now_, timers_.begin()->first.first);
        }
        runUntilIdle();
    }
    runUntilIdle();
}

bool HeadlessRunLoop::runUntil(const std::function<bool()>& done, double realSeconds) {
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                              std::chrono::duration<double>(realSeconds));
    auto last = Steady::now();
    for (;;) {
        runUntilIdle();
        if (done()) {
            return true;
        }
        auto current = Steady::now();
        if (current >= deadline) {
            return false;
        }
        {
            std::unique_lock lock(mutex_);
            auto wakeAt = deadline;
            if (!timers_.empty()) {
                // The virtual gap to the next timer bounds the real wait; an overdue timer gives a
                // wake time in the past, so the wait returns at once.
                auto untilTimer = std::chrono::duration_cast<Steady::duration>(
                    timers_.begin()->first.first - now_);
                wakeAt = std::min(wakeAt, current + untilTimer);
            }
            posted_.wait_until(lock, wakeAt, [this] { return !tasks_.empty(); });
        }
        current = Steady::now();
        // The virtual clock moves by the real time that passed since the last round, which fires
        // any timers that fell due meanwhile.
        advance(std::chrono::duration<double>(current - last).count());
        last = current;
    }
}

}  // namespace platform
