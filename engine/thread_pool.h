#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <nimbrel/engine/job_system.h>

namespace nimbrel {

// The default job system: workerCount - 1 threads of its own, and the thread that calls Wait as
// worker 0. A task's items are cut into about four ranges a worker (never below minRange) that
// the workers take in turn. A pool of one worker starts no thread and runs each task in Wait.
class ThreadPool final : public JobSystem {
  public:
    // workerCount 0 means one a hardware thread. Throws std::invalid_argument when negative.
    explicit ThreadPool(std::int32_t workerCount = 0);
    ~ThreadPool() override;
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    std::int32_t WorkerCount() const override { return workerCount; }
    // Throws std::logic_error while another task is enqueued and not yet waited for.
    void* Enqueue(TaskFunction task, std::int32_t itemCount, std::int32_t minRange,
                  void* context) override;
    void Wait(void* task) override;

  private:
    struct Task {
        TaskFunction function = nullptr;
        void* context = nullptr;
        std::int32_t itemCount = 0;
        std::int32_t rangeSize = 1;
        std::int32_t rangeCount = 0;
        std::int32_t nextRange = 0;    // the first range no worker has taken
        std::int32_t rangesLeft = 0;   // ranges not yet finished
        std::uint64_t generation = 0;  // which Enqueue this is
    };

    void WorkerLoop(std::int32_t worker);
    // Takes and runs ranges of the current task until none is left; the lock is held on entry
    // and on return.
    void RunRanges(std::unique_lock<std::mutex>& lock, std::int32_t worker);

    std::int32_t workerCount = 1;
    std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable workDone;
    Task current;
    bool busy = false;
    bool stopping = false;
    std::vector<std::thread> threads;
};

}  // namespace nimbrel
