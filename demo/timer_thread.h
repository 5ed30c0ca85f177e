#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "demo/interval_timer.h"

namespace nimbrel {

// An IntervalTimer with a thread of its own that polls the test without pausing and calls a
// callback each time it passes, so the callback runs once per scaled interval, start to start
// (or end to start with ResetAfterCallback). Missed intervals are not made up.
//
// Use: SetInterval, optionally ResetAfterCallback() = true, Start, and at the end Stop and Join.
// Everything but Stop, IsRunning and Join belongs to the owner before Start and to the timer
// thread after it. Not restartable.
class TimerThread : public IntervalTimer {
  public:
    // Runs on the timer thread; its result, if any, is ignored.
    using Callback = std::function<void()>;

    TimerThread() = default;
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;
    // Stops the thread and waits for it to end, so a timer that goes out of scope while running
    // never leaves a thread behind using what it owned. The callback may destroy its own timer:
    // the thread then ends as soon as the callback returns, without touching the timer again
    // (nor may the callback, after the destruction).
    ~TimerThread();

    // Count the interval from the end of each callback instead of from its start.
    bool& ResetAfterCallback() { return resetAfterCallback; }
    bool ResetAfterCallback() const { return resetAfterCallback; }

    // Starts the thread at once with callback, which the thread owns from then on and destroys
    // as it ends. Throws std::logic_error when already started, and std::system_error when no
    // thread can be made (the timer then stays stopped).
    void Start(Callback callback);
    // Asks the thread to end and returns at once: a callback under way finishes, and no other
    // starts. Callable from any thread, the callback included.
    void Stop() { running.store(false); }
    // Waits until the thread has left its loop and ended; returns at once if it never started
    // or was already joined. Call it after Stop, from any thread but the timer thread itself.
    void Join();

    // True from Start until Stop.
    bool IsRunning() const { return running.load(); }
    // Timer threads of the whole program that are inside their loop.
    static std::int32_t RunningCount() { return runningCount.load(); }

  private:
    void Run();

    std::thread thread;
    Callback callback;
    std::atomic<bool> running{false};
    std::atomic<bool> threadStored{false};  // set by Start once `thread` holds the thread
    bool resetAfterCallback = false;
    bool* destroyedByCallback = nullptr;  // Run's own flag, set by a destructor on its thread

    static std::atomic<std::int32_t> runningCount;
};

}  // namespace nimbrel
