/*
 * Checks how the executors split work into numbered parts. ThreadPool and InlineExecutor must run
 * each part exactly once, and a pool shares its parts between its own threads and the caller. A
 * run started inside a part, or from several threads at once, must still complete. The row-band
 * helpers in detail must cover every row once, with each band starting on the requested alignment.
 * Each part is a lambda wrapped in PartFunction, and parts may run on several threads at once. So
 * every test gathers results through atomics or under a mutex, and checks them only after run
 * returns.
 */
#include <letterpad/graphics/executor.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace platform = letterpad;

namespace {

using platform::Executor;
using platform::InlineExecutor;
using platform::ThreadPool;

TEST(Executor, EveryPartRunsExactlyOnce) {
    struct Case {
        const char* name;
        std::size_t threads, parts;
    };
    // A pool reports its concurrency as the threads asked for, but never below 1, so asking for 0
    // gives 1. With no parts the runs vector is empty, so run must call nothing.
    const Case cases[] = {{"NoThreadsAsked", 0, 5},
                          {"OneThread", 1, 7},
                          {"FewerPartsThanThreads", 8, 3},
                          {"ManyParts", 4, 1000},
                          {"NoParts", 3, 0}};
    for (const Case& c : cases) {
        ThreadPool pool(c.threads);
        // There is one atomic counter per part because parts run concurrently. A count of 2 would
        // mean a part ran twice.
        std::vector<std::atomic<int>> runs(c.parts);
        auto part = [&](std::size_t i) { runs[i].fetch_add(1); };
        pool.run(c.parts, platform::PartFunction(part));
        for (std::size_t i = 0; i < c.parts; ++i) {
            EXPECT_EQ(runs[i].load(), 1) << c.name << " part " << i;
        }
        EXPECT_EQ(pool.concurrency(), c.threads > 1 ? c.threads : 1) << c.name;
    }
}

TEST(Executor, PoolRunsPartsOnItsOwnThreadsAndTheCaller) {
    ThreadPool pool(4);
    std::mutex mutex;
    std::set<std::thread::id> seen;
    std::atomic<int> waiting{0};
    // Each part waits until four parts are under way at once, which only
    // four distinct threads can bring about.
    auto part = [&](std::size_t) {
        waiting.fetch_add(1);
        while (waiting.load() < 4) {
            std::this_thread::yield();
        }
        // All four threads share the set, so inserts are serialised.
        const std::lock_guard lock(mutex);
        seen.insert(std::this_thread::get_id());
    };
    pool.run(4, platform::PartFunction(part));
    EXPECT_EQ(seen.size(), 4u);
    // The caller's thread is one of the four, so run puts the calling thread to work on parts too.
    EXPECT_TRUE(seen.contains(std::this_thread::get_id()));
}

TEST(Executor, InlineRunsInOrderOnTheCaller) {
    InlineExecutor inline_;
    std::vector<std::size_t> order;
    const auto caller = std::this_thread::get_id();
    auto part = [&](std::size_t i) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        order.push_back(i);
    };
    inline_.run(4, platform::PartFunction(part));
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(inline_.concurrency(), 1u);
}

// Each of the 6 outer parts starts a 5-part run on the same pool. The test expects all 6 × 5 = 30
// inner parts to run and the outer run to return.
TEST(Executor, RunFromInsideAPartRunsInline) {
    ThreadPool pool(3);
    std::atomic<int> inner{0};
    auto part = [&](std::size_t) {
        auto nested = [&](std::size_t) { inner.fetch_add(1); };
        pool.run(5, platform::PartFunction(nested));
    };
    pool.run(6, platform::PartFunction(part));
    EXPECT_EQ(inner.load(), 30);
}

TEST(Executor, RunsFromSeveralThreadsTakeTurns) {
    ThreadPool pool(4);
    std::atomic<long> total{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                auto part = [&](std::size_t i) { total.fetch_add(static_cast<long>(i)); };
                pool.run(10, platform::PartFunction(part));
            }
        });
    }
    for (auto& c : callers) {
        c.join();
    }
    // Parts 0 to 9 add 0 + 1 + … + 9 = 45 per run, over 4 callers of 50 runs each.
    EXPECT_EQ(total.load(), 4 * 50 * 45);
}

TEST(Executor, RowBandsCoverEveryRowOnceOnTheirAlignment) {
    struct Case {
        const char* name;
        std::size_t threads, minPartBytes, rows, bytes, align, bands;
    };
    // No executor gives one band, and so does too little work (999 bytes under a minimum of 1000).
    // Two threads give 8 bands. 350 bytes at 100 per part give 3. Five rows cap the count at 5. 37
    // rows in blocks of 8 give 5 bands, the last holding only 5 rows.
    const Case cases[] = {
        {"NoExecutorOneBand", 0, 1, 100, 1000, 1, 1},
        {"SmallWorkStaysWhole", 8, 1000, 100, 999, 1, 1},
        {"FourBandsAThread", 2, 1, 100, 1000, 1, 8},
        {"LimitedByWork", 8, 100, 100, 350, 1, 3},
        {"LimitedByRows", 8, 1, 5, 1000, 1, 5},
        {"AlignedBlocks", 3, 1, 37, 1000, 8, 5},
    };
    for (const Case& c : cases) {
        ThreadPool pool(c.threads, c.minPartBytes);
        // A thread count of 0 tests the null-executor path, for which every expected count is one
        // band.
        Executor* executor = c.threads == 0 ? nullptr : &pool;
        EXPECT_EQ(platform::detail::rowBandCount(executor, c.rows, c.bytes, c.align), c.bands)
            << c.name;
        std::vector<std::atomic<int>> covered(c.rows);
        std::atomic<int> misaligned{0};
        platform::detail::forEachRowBand(executor, c.rows, c.bytes, c.align,
                                         [&](std::size_t first, std::size_t end) {
                                             // Every band must start on a multiple of align. Only
                                             // its end may fall off it, as at row 37.
                                             if (first % c.align != 0) {
                                                 misaligned.fetch_add(1);
                                             }
                                             for (std::size_t y = first; y < end; ++y) {
                                                 covered[y].fetch_add(1);
                                             }
                                         });
        EXPECT_EQ(misaligned.load(), 0) << c.name;
        for (std::size_t y = 0; y < c.rows; ++y) {
            EXPECT_EQ(covered[y].load(), 1) << c.name << " row " << y;
        }
    }
}

}  // namespace
