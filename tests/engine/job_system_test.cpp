/*
 * Runs ranges of items on a ThreadPool and checks that no item is missed or done twice, whatever
 * the number of workers and the least range. CountVisits is the body for the pool and Coverage its
 * context: the workers raise one counter per item, and the test thread reads the counters after
 * the run has ended. ParallelFor is tried with lambdas, on a pool and on none. A pool holds one
 * task at a time, so an Enqueue needs its Wait before the next Enqueue.
 */
#include <nimbrel/engine/job_system.h>
#include <nimbrel/engine/thread_pool.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace nimbrel {
namespace {

struct Coverage {
    // Atomic, so that two workers given the same item leave a count of 2 instead of a lost update.
    std::vector<std::atomic<std::int32_t>> visits;
    std::atomic<std::int32_t> badWorker{0};
    std::int32_t workers = 1;
    explicit Coverage(std::int32_t count, std::int32_t workers)
        : visits(static_cast<std::size_t>(count)), workers(workers) {}
};

void CountVisits(std::int32_t begin, std::int32_t end, std::int32_t worker, void* context) {
    auto& coverage = *static_cast<Coverage*>(context);
    if (worker < 0 || worker >= coverage.workers) {
        ++coverage.badWorker;
    }
    for (std::int32_t item = begin; item < end; ++item) {
        ++coverage.visits[static_cast<std::size_t>(item)];
    }
}

TEST(JobSystem, EveryItemRunsExactlyOnceWhateverTheWorkersAndRanges) {
    struct Case {
        std::int32_t workers;
        std::int32_t items;
        std::int32_t minRange;
    };
    const Case cases[] = {
        {.workers = 1, .items = 1000, .minRange = 1},
        {.workers = 2, .items = 1, .minRange = 1},
        {.workers = 2, .items = 7, .minRange = 1},
        {.workers = 3, .items = 1000, .minRange = 1},
        {.workers = 8, .items = 1000, .minRange = 64},
        {.workers = 8, .items = 100, .minRange = 1000},
        {.workers = 8, .items = 0, .minRange = 1},
        {.workers = 4, .items = 65537, .minRange = 0},
    };
    for (const Case& c : cases) {
        ThreadPool pool(c.workers);
        EXPECT_EQ(pool.WorkerCount(), c.workers);
        // Three rounds on one pool show that a finished task leaves nothing behind for the next.
        for (int round = 0; round < 3; ++round) {
            Coverage coverage(c.items, c.workers);
            RunTask(&pool, CountVisits, c.items, c.minRange, &coverage);
            std::int32_t wrong = 0;
            for (const auto& visits : coverage.visits) {
                wrong += visits.load() != 1 ? 1 : 0;
            }
            EXPECT_EQ(wrong, 0) << c.workers << " workers, " << c.items << " items";
            EXPECT_EQ(coverage.badWorker.load(), 0);
        }
    }
}

TEST(JobSystem, WithoutAJobSystemTheTaskRunsHereAsOneRange) {
    std::vector<std::int32_t> calls;
    // Appending without a lock works only because a null job system runs the body on the calling
    // thread.
    auto body = [&](std::int32_t begin, std::int32_t end, std::int32_t worker) {
        calls.insert(calls.end(), {begin, end, worker});
    };
    ParallelFor(nullptr, 10, 1, body);
    EXPECT_EQ(calls, (std::vector<std::int32_t>{0, 10, 0}));
    calls.clear();
    ParallelFor(nullptr, 0, 1, body);
    EXPECT_TRUE(calls.empty());
}

TEST(JobSystem, ManySmallTasksInARowFinishEachBeforeTheNext) {
    ThreadPool pool(4);
    std::vector<std::int32_t> values(256, 0);
    for (std::int32_t round = 1; round <= 500; ++round) {
        auto body = [&](std::int32_t begin, std::int32_t end, std::int32_t) {
            for (std::int32_t i = begin; i < end; ++i) {
                // Plain integers are enough: an index belongs to one range per round, and
                // ParallelFor returns after the last range is done, so the asserts below do not
                // race with a worker.
                values[static_cast<std::size_t>(i)] += 1;
            }
        };
        ParallelFor(&pool, 256, 1, body);
        ASSERT_EQ(values.front(), round);
        ASSERT_EQ(values.back(), round);
    }
}

TEST(JobSystem, MisuseIsRefused) {
    EXPECT_THROW(ThreadPool(-1), std::invalid_argument);
    ThreadPool pool(2);
    Coverage coverage(100, 2);
    void* task = pool.Enqueue(CountVisits, 100, 1, &coverage);
    // The first task has not been waited for, so this is refused even if its ranges are already
    // done. The refused call must add no visits: the loop below expects 1, not 2.
    EXPECT_THROW(pool.Enqueue(CountVisits, 100, 1, &coverage), std::logic_error);
    pool.Wait(task);
    pool.Wait(task);  // a second wait returns at once
    for (const auto& visits : coverage.visits) {
        ASSERT_EQ(visits.load(), 1);
    }
    EXPECT_GE(ThreadPool(0).WorkerCount(), 1);
}

}  // namespace
}  // namespace nimbrel
