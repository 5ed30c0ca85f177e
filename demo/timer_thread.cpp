#include "demo/timer_thread.h"

#include <stdexcept>
#include <utility>

#include <nimbrel/platform/tick_count.h>

namespace nimbrel {

std::atomic<std::int32_t> TimerThread::runningCount{0};

TimerThread::~TimerThread() {
    Stop();
    if (thread.joinable() && thread.get_id() == std::this_thread::get_id()) {
        // Destroyed by its own callback: the thread cannot wait for itself. Run learns of it
        // through its own flag and ends without touching this object again.
        *destroyedByCallback = true;
        thread.detach();
        return;
    }
    Join();
}

void TimerThread::Start(Callback newCallback) {
    if (thread.joinable()) {
        throw std::logic_error("TimerThread::Start: the timer thread was already started");
    }
    callback = std::move(newCallback);
    running.store(true);
    try {
        thread = std::thread(&TimerThread::Run, this);
    } catch (...) {
        running.store(false);
        throw;
    }
    // Only now may the thread begin: a first callback that destroys the timer reads `thread`.
    threadStored.store(true);
    threadStored.notify_one();
}

void TimerThread::Join() {
    if (thread.joinable()) {
        thread.join();
    }
}

void TimerThread::Run() {
    threadStored.wait(false);
    bool destroyed = false;
    destroyedByCallback = &destroyed;
    // The callback runs from this frame, so that destroying the timer does not free the
    // function while it runs.
    const Callback call = std::move(callback);
    runningCount.fetch_add(1);
    while (running.load()) {
        if (!HasElapsed()) {
            continue;
        }
        if (call) {
            call();
        }
        if (destroyed) {
            break;  // nothing of this object exists any more
        }
        if (resetAfterCallback) {
            lastTick = TickCount();
        }
    }
    runningCount.fetch_sub(1);
}

}  // namespace nimbrel
