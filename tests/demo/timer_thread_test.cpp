#include "demo/timer_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/demo/fake_clock.h"

namespace nimbrel {
namespace {

using testing::steppingNow;

// Every test here drives the thread on the stepping clock: each reading of the tick count is one
// millisecond after the previous one, so the times at which callbacks start follow from the
// timing rule alone, whatever the machine's load.
class TimerThreadTest : public ::testing::Test {
  protected:
    void SetUp() override { steppingNow = 5000; }
    testing::ScopedTickSource clock{testing::SteppingTicks};
};

// Runs a timer until it has called back `count` times and returns the tick at which each
// callback started (LastTick, the reading that passed the test).
std::vector<std::uint32_t> CallbackStarts(std::uint32_t interval, bool resetAfterCallback,
                                          std::uint32_t callbackMs, std::size_t count) {
    TimerThread timer;
    timer.SetInterval(interval);
    timer.ResetAfterCallback() = resetAfterCallback;
    std::vector<std::uint32_t> starts;
    timer.Start([&] {
        starts.push_back(timer.LastTick());
        steppingNow += callbackMs;  // the callback's own duration
        if (starts.size() == count) {
            timer.Stop();
        }
    });
    timer.Join();
    return starts;
}

TEST_F(TimerThreadTest, CallbackTimesFollowTheInterval) {
    struct Case {
        const char* what;
        std::uint32_t interval;
        bool reset;
        std::uint32_t callbackMs;
        std::vector<std::uint32_t> expected;
    };
    const Case cases[] = {
        // lastTick starts at 0, so the very first reading (5000) already passes.
        {"start to start", 60, false, 20, {5000, 5060, 5120}},
        // The next reading after a 90 ms callback is 5091, already past the interval.
        {"a callback longer than the interval is followed at once",
         60,
         false,
         90,
         {5000, 5091, 5182}},
        {"interval 0 calls back to back", 0, false, 0, {5000, 5001, 5002}},
        // After the first 20 ms callback the reset reads 5021 (the test read 5000 once) and the
        // next callback is due 60 ms after that reading, at 5081: the 80 ms of the rule plus the
        // stepping clock's millisecond for the reading.
        {"reset after callback", 60, true, 20, {5000, 5081, 5162}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        steppingNow = 5000;
        EXPECT_EQ(CallbackStarts(c.interval, c.reset, c.callbackMs, c.expected.size()), c.expected);
    }
}

TEST_F(TimerThreadTest, StopDuringCallbackLetsItFinishAndStartsNoOther) {
    TimerThread timer;
    timer.SetInterval(0);  // every test passes: any further callback would start at once
    std::mutex mutex;
    std::condition_variable changed;
    bool inCallback = false;
    bool stopped = false;
    int calls = 0;
    int finished = 0;
    timer.Start([&] {
        std::unique_lock<std::mutex> lock(mutex);
        ++calls;
        inCallback = true;
        changed.notify_all();
        changed.wait(lock, [&] { return stopped; });
        ++finished;
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return inCallback; });
        EXPECT_EQ(TimerThread::RunningCount(), 1);
        timer.Stop();
        EXPECT_FALSE(timer.IsRunning());
        stopped = true;
        changed.notify_all();
    }
    timer.Join();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(TimerThread::RunningCount(), 0);
}

TEST_F(TimerThreadTest, RunningCountCountsEveryThreadInItsLoop) {
    std::atomic<int> started{0};
    std::atomic<bool> release{false};
    auto callback = [&] {
        started.fetch_add(1);
        while (!release.load()) {
            std::this_thread::yield();
        }
    };
    TimerThread first;
    TimerThread second;
    EXPECT_EQ(TimerThread::RunningCount(), 0);
    first.Start(callback);
    second.Start(callback);
    while (started.load() < 2) {
        std::this_thread::yield();
    }
    EXPECT_EQ(TimerThread::RunningCount(), 2);
    first.Stop();
    second.Stop();
    release = true;
    first.Join();
    second.Join();
    EXPECT_EQ(TimerThread::RunningCount(), 0);
}

TEST_F(TimerThreadTest, DestroyingARunningTimerStopsAndWaitsForIt) {
    std::atomic<int> calls{0};
    std::atomic<bool> callbackActive{false};
    {
        TimerThread timer;
        timer.Start([&] {
            callbackActive = true;
            calls.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            callbackActive = false;
        });
        while (calls.load() == 0) {
            std::this_thread::yield();
        }
    }
    // The thread has ended: nothing runs the callback any more.
    EXPECT_FALSE(callbackActive.load());
    EXPECT_EQ(TimerThread::RunningCount(), 0);
    const int callsAfter = calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls.load(), callsAfter);
}

// The callback may destroy its own timer: the thread then ends once the callback returns and
// reads nothing of the freed object (AddressSanitizer sees any read; ThreadSanitizer sees a
// destructor that races Start's store of the thread).
TEST_F(TimerThreadTest, ACallbackMayDestroyItsOwnTimer) {
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset after callback" : "start to start");
        std::atomic<int> calls{0};
        auto* timer = new TimerThread;
        timer->ResetAfterCallback() = reset;
        timer->Start([&] {
            calls.fetch_add(1);
            delete timer;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((calls.load() == 0 || TimerThread::RunningCount() != 0) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        EXPECT_EQ(TimerThread::RunningCount(), 0) << "the thread did not end";
        EXPECT_EQ(calls.load(), 1);
    }
}

TEST_F(TimerThreadTest, StartingTwiceIsRefusedAndJoinWithoutThreadReturns) {
    TimerThread timer;
    timer.Join();  // never started: returns at once
    timer.Start([&] { timer.Stop(); });
    EXPECT_THROW(timer.Start([] {}), std::logic_error);
    timer.Join();
    EXPECT_EQ(TimerThread::RunningCount(), 0);
}

// The setting can be read from a const timer, and reads what its reference wrote.
TEST(TimerThreadSettings, ResetAfterCallbackReadsFromAConstTimer) {
    TimerThread timer;
    const TimerThread& constTimer = timer;
    EXPECT_FALSE(constTimer.ResetAfterCallback());
    timer.ResetAfterCallback() = true;
    EXPECT_TRUE(constTimer.ResetAfterCallback());
}

}  // namespace
}  // namespace nimbrel
