/*
 * Runs one task at a time by cutting its items into ranges that worker threads and the waiting
 * thread share. Enqueue fills current and wakes the workers; they and Wait then draw ranges
 * through RunRanges until none is left. One mutex guards current, busy and stopping, and RunRanges
 * gives it up while a range runs. Each Enqueue needs a Wait with its handle, since only Wait
 * clears busy.
 */
#include <nimbrel/engine/thread_pool.h>

#include <algorithm>
#include <stdexcept>

namespace nimbrel {

ThreadPool::ThreadPool(std::int32_t workerCount) {
    if (workerCount < 0) {
        throw std::invalid_argument("ThreadPool: the worker count must not be negative");
    }
    if (workerCount == 0) {
        const unsigned hardware = std::thread::hardware_concurrency();
        // hardware_concurrency gives 0 when the count is unknown; the pool then has one worker and
        // the work runs in Wait.
        workerCount = hardware == 0 ? 1 : static_cast<std::int32_t>(std::min(hardware, 256u));
    }
    this->workerCount = workerCount;
    threads.reserve(static_cast<std::size_t>(workerCount - 1));
    for (std::int32_t worker = 1; worker < workerCount; ++worker) {
        threads.emplace_back([this, worker] { WorkerLoop(worker); });
    }
}

ThreadPool::~ThreadPool() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // Set under the lock, so a worker between testing its condition and falling asleep cannot
        // miss the wake-up.
        stopping = true;
    }
    workAvailable.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void* ThreadPool::Enqueue(TaskFunction task, std::int32_t itemCount, std::int32_t minRange,
                          void* context) {
    std::unique_lock<std::mutex> lock(mutex);
    if (busy) {
        throw std::logic_error("ThreadPool: a task is already enqueued and not waited for");
    }
    const std::int32_t count = std::max(itemCount, 0);
    const std::int64_t wanted = static_cast<std::int64_t>(workerCount) * 4;
    // With 8 workers wanted is 32, so 1000 items give ranges of 32 and the last one holds 992 to
    // 999; a minRange of 100 gives 10 ranges instead.
    const std::int32_t size = static_cast<std::int32_t>(
        std::max<std::int64_t>(std::max(minRange, 1), (count + wanted - 1) / wanted));
    current.function = task;
    current.context = context;
    current.itemCount = count;
    current.rangeSize = size;
    current.rangeCount = count == 0 ? 0 : static_cast<std::int32_t>((count + size - 1) / size);
    current.nextRange = 0;
    current.rangesLeft = current.rangeCount;
    ++current.generation;
    busy = true;
    lock.unlock();
    workAvailable.notify_all();
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(current.generation));
}

void ThreadPool::Wait(void* task) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!busy || reinterpret_cast<std::uintptr_t>(task) != current.generation) {
        return;  // already waited for, or never enqueued here
    }
    RunRanges(lock, 0);
    // No range is left to take here, but other workers may still be running theirs; current must
    // stay as it is until they finish.
    workDone.wait(lock, [this] { return current.rangesLeft == 0; });
    busy = false;
}

void ThreadPool::RunRanges(std::unique_lock<std::mutex>& lock, std::int32_t worker) {
    while (current.nextRange < current.rangeCount) {
        const std::int32_t range = current.nextRange++;
        const std::int32_t begin = range * current.rangeSize;
        const std::int32_t end = std::min(current.itemCount, begin + current.rangeSize);
        const TaskFunction function = current.function;
        void* const context = current.context;
        lock.unlock();
        function(begin, end, worker, context);
        lock.lock();
        if (--current.rangesLeft == 0) {
            workDone.notify_all();
        }
    }
}

void ThreadPool::WorkerLoop(std::int32_t worker) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        workAvailable.wait(
            lock, [this] { return stopping || (busy && current.nextRange < current.rangeCount); });
        // Tested only between calls of RunRanges, so a worker already inside it goes on until no
        // range is left to take.
        if (stopping) {
            return;
        }
        RunRanges(lock, worker);
    }
}

}  // namespace nimbrel
