/*
 * Runs a task to completion, either directly or by enqueueing and waiting.
 */
#include <nimbrel/engine/job_system.h>

namespace nimbrel {

void RunTask(JobSystem* jobs, TaskFunction task, std::int32_t itemCount, std::int32_t minRange,
             void* context) {
    if (itemCount <= 0) {
        return;
    }
    const std::int32_t range = minRange < 1 ? 1 : minRange;
    // With 7 items and a range of 4, 7 / 4 is 1: no split.
    if (jobs == nullptr || jobs->WorkerCount() < 2 || itemCount / range < 2) {
        task(0, itemCount, 0, context);
        return;
    }
    jobs->Wait(jobs->Enqueue(task, itemCount, range, context));
}

}  // namespace nimbrel
