#pragma once

#include <cstdint>

namespace nimbrel {

// Runs one range [begin, end) of a task's items on the worker numbered worker (0 to
// WorkerCount() - 1). A task must not throw.
using TaskFunction = void (*)(std::int32_t begin, std::int32_t end, std::int32_t worker,
                              void* context);

// A game's own job system, handed to a scene so that it can use every core. The engine splits
// only work whose result does not depend on the split: each range writes what no other range
// reads or writes, so 1 or 64 workers give the same bits.
//
// Enqueue starts a task over items 0 to itemCount - 1 in ranges of at least minRange items (the
// last may be shorter) and returns at once; Wait returns when every range of that task has run.
// Both are called from one thread, the one that drives the scene; a task is waited for before
// the next is enqueued, so one task at a time is enough.
class JobSystem {
  public:
    virtual ~JobSystem() = default;

    // How many ranges may run at once: at least 1.
    virtual std::int32_t WorkerCount() const = 0;
    // A handle for Wait; what it means is the job system's own.
    virtual void* Enqueue(TaskFunction task, std::int32_t itemCount, std::int32_t minRange,
                          void* context) = 0;
    virtual void Wait(void* task) = 0;
};

// Runs task over items 0 to itemCount - 1 through jobs, or on the calling thread, as one range
// on worker 0, when jobs is null, itemCount is below 2 * minRange or there is one worker.
void RunTask(JobSystem* jobs, TaskFunction task, std::int32_t itemCount, std::int32_t minRange,
             void* context);

// RunTask for a callable body(begin, end, worker).
template <class Body>
void ParallelFor(JobSystem* jobs, std::int32_t itemCount, std::int32_t minRange, Body& body) {
    RunTask(
        jobs,
        [](std::int32_t begin, std::int32_t end, std::int32_t worker, void* context) {
            (*static_cast<Body*>(context))(begin, end, worker);
        },
        itemCount, minRange, &body);
}

}  // namespace nimbrel
