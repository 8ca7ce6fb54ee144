#pragma once

// Where the parallel forms of the pixel routines run their parts.
//
// The library never starts a thread of its own: a caller who wants more than
// one core makes an executor (a ThreadPool of the size they choose, or their
// own implementation over the threads they already have) and passes it to a
// parallel form. Those forms split one image by rows into parts whose results
// do not depend on how the rows are split, so their output is byte for byte
// that of the single-thread form.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace letterpad::inline v1 {

// A non-owning reference to a callable taking a part index.
class PartFunction {
  public:
    template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, PartFunction>)
        PartFunction(F& f)  // NOLINT(google-explicit-constructor): a view, like std::function_ref
        : object_(static_cast<void*>(&f)),
          call_([](void* o, std::size_t part) { (*static_cast<F*>(o))(part); }) {}
    void operator()(std::size_t part) const { call_(object_, part); }

  private:
    void* object_;
    void (*call_)(void*, std::size_t);
};

// Work below this many bytes (read and written) a part is not split further:
// handing a part to another thread costs some microseconds.
inline constexpr std::size_t kDefaultMinPartBytes = std::size_t{256} << 10;

class Executor {
  public:
    virtual ~Executor() = default;
    // The least work worth a part of its own, in bytes read and written.
    virtual std::size_t minPartBytes() const { return kDefaultMinPartBytes; }
    // How many parts can run at the same time; the parallel forms make a few
    // parts per unit so that a busy thread does not hold up the rest.
    virtual std::size_t concurrency() const = 0;
    // Runs part(0) ... part(count - 1), in any order and possibly at the same
    // time, and returns when every one has returned. Parts do not throw.
    virtual void run(std::size_t count, PartFunction part) = 0;
};

// Every part on the calling thread, in order.
class InlineExecutor final : public Executor {
  public:
    std::size_t concurrency() const override { return 1; }
    void run(std::size_t count, PartFunction part) override;
};

// A fixed set of threads, started by the constructor and joined by the
// destructor. The thread that calls run takes parts too, so a pool of n
// threads starts n - 1 of its own. Runs from several threads take turns; a
// run from inside a part of this pool runs inline.
class ThreadPool final : public Executor {
  public:
    // threads: how many may run parts at once, the caller included; 0 is
    // taken as 1 (no thread is started).
    explicit ThreadPool(std::size_t threads, std::size_t minPartBytes = kDefaultMinPartBytes);
    ~ThreadPool() override;
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    std::size_t concurrency() const override { return workers_.size() + 1; }
    std::size_t minPartBytes() const override { return minPartBytes_; }
    void run(std::size_t count, PartFunction part) override;

  private:
    void work();
    // Takes and runs parts of the current job until none are left.
    void drain();

    std::size_t minPartBytes_;
    std::vector<std::thread> workers_;
    std::mutex runMutex_;  // one job at a time
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    // Both written under mutex_; read without it by threads waiting briefly
    // for the next job.
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> generation_{0};  // counts jobs
    std::size_t count_ = 0;
    const PartFunction* part_ = nullptr;
    std::atomic<std::size_t> next_{0};
    std::size_t finished_ = 0;  // guarded by mutex_
    std::size_t busy_ = 0;      // workers inside drain; guarded by mutex_
};

namespace detail {

// How many bands forEachRowBand makes: a few a thread, for balance when
// other work holds a core, none smaller than the executor's least part.
inline std::size_t rowBandCount(const Executor* executor, std::size_t rows, std::size_t bytes,
                                std::size_t align) {
    if (executor == nullptr || executor->concurrency() <= 1 || rows == 0 || align == 0) {
        return 1;
    }
    std::size_t bands = std::min(executor->concurrency() * 4,
                                 bytes / std::max<std::size_t>(executor->minPartBytes(), 1));
    bands = std::min(bands, (rows + align - 1) / align);
    return std::max<std::size_t>(bands, 1);
}

// Splits rows 0 .. rows - 1 into bands that start on multiples of `align`
// and runs band(first, end) for each, through the executor when there is one
// and the work (`bytes` read and written) is large enough to gain from it.
template <typename Band>
void forEachRowBand(Executor* executor, std::size_t rows, std::size_t bytes, std::size_t align,
                    Band&& band) {
    const std::size_t bands = rowBandCount(executor, rows, bytes, align);
    if (bands <= 1) {
        band(std::size_t{0}, rows);
        return;
    }
    const std::size_t units = (rows + align - 1) / align;
    auto part = [&](std::size_t i) {
        const std::size_t first = units * i / bands * align;
        const std::size_t end = std::min(rows, units * (i + 1) / bands * align);
        if (first < end) {
            band(first, end);
        }
    };
    executor->run(bands, PartFunction(part));
}

}  // namespace detail

}  // namespace letterpad::inline v1
