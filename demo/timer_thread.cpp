#include "demo/timer_thread.h"

#include <stdexcept>
#include <utility>

#include <nimbrel/platform/tick_count.h>

namespace nimbrel {

std::atomic<std::int32_t> TimerThread::runningCount{0};

TimerThread::~TimerThread() {
    Stop();
    if (thread.joinable() && thread.get_id() == std::this_thread::get_id()) {
        // Destroyed by its own callback: joining would wait forever.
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
}

void TimerThread::Join() {
    if (thread.joinable()) {
        thread.join();
    }
}

void TimerThread::Run() {
    runningCount.fetch_add(1);
    while (running.load()) {
        if (!HasElapsed()) {
            continue;
        }
        if (callback) {
            callback();
        }
        if (resetAfterCallback) {
            lastTick = TickCount();
        }
    }
    runningCount.fetch_sub(1);
}

}  // namespace nimbrel
