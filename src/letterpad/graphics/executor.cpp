#include <letterpad/graphics/executor.h>

#include <chrono>

namespace letterpad::inline v1 {

namespace {
// The pool whose part this thread is running, if any: a run on that pool from
// inside one of its parts would wait for itself.
thread_local const ThreadPool* tRunningPool = nullptr;

// How long a thread of the pool waits for the next job before it sleeps:
// callers often run jobs back to back (frame after frame), and on a busy
// machine a sleeping thread can take milliseconds to be scheduled again.
constexpr auto kSpinBeforeSleep = std::chrono::microseconds(200);

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
}  // namespace

void InlineExecutor::run(std::size_t count, PartFunction part) {
    for (std::size_t i = 0; i < count; ++i) {
        part(i);
    }
}

ThreadPool::ThreadPool(std::size_t threads, std::size_t minPartBytes)
    : minPartBytes_(minPartBytes) {
    const std::size_t own = threads > 1 ? threads - 1 : 0;
    workers_.reserve(own);
    for (std::size_t i = 0; i < own; ++i) {
        workers_.emplace_back([this] { work(); });
    }
}

ThreadPool::~ThreadPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) {
        worker.join();
    }
}

void ThreadPool::run(std::size_t count, PartFunction part) {
    if (count == 0) {
        return;
    }
    if (workers_.empty() || count == 1 || tRunningPool == this) {
        InlineExecutor().run(count, part);
        return;
    }
    const std::lock_guard one(runMutex_);
    {
        std::unique_lock lock(mutex_);
        // A worker that woke for the last job after it ended may still be
        // looking at its (exhausted) counter.
        done_.wait(lock, [this] { return busy_ == 0; });
        count_ = count;
        part_ = &part;
        next_.store(0, std::memory_order_relaxed);
        finished_ = 0;
        ++generation_;
    }
    wake_.notify_all();
    const ThreadPool* outer = tRunningPool;
    tRunningPool = this;
    drain();
    tRunningPool = outer;
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return finished_ == count_; });
    part_ = nullptr;
}

void ThreadPool::drain() {
    std::size_t done = 0;
    for (std::size_t i = next_.fetch_add(1, std::memory_order_relaxed); i < count_;
         i = next_.fetch_add(1, std::memory_order_relaxed)) {
        (*part_)(i);
        ++done;
    }
    if (done > 0) {
        const std::lock_guard lock(mutex_);
        finished_ += done;
        if (finished_ == count_) {
            done_.notify_all();
        }
    }
}

void ThreadPool::work() {
    tRunningPool = this;
    std::size_t seen = 0;
    for (;;) {
        const auto until = std::chrono::steady_clock::now() + kSpinBeforeSleep;
        for (unsigned i = 1; generation_.load(std::memory_order_acquire) == seen &&
                             !stopping_.load(std::memory_order_relaxed);
             ++i) {
            relax();
            if (i % 64 == 0 && std::chrono::steady_clock::now() > until) {
                break;
            }
        }
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) {
            return;
        }
        seen = generation_;
        ++busy_;
        lock.unlock();
        drain();
        lock.lock();
        if (--busy_ == 0) {
            done_.notify_all();
        }
    }
}

}  // namespace letterpad::inline v1
