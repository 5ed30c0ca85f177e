// Timer threads through every lifecycle the bytes choose: started, stopped, joined, destroyed by
// their owner (idle, running, or while a callback is under way on the timer thread) and
// destroyed by their own callback. Replayed under ThreadSanitizer by script/test, and under
// AddressSanitizer by script/fuzz. No callback may run once its timer's owner has joined or
// destroyed it, and every thread must end.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include <fuzzer/FuzzedDataProvider.h>
#include <nimbrel/platform/tick_count.h>
#include "demo/timer_thread.h"
#include "fuzz/fuzz_check.h"

namespace {

using nimbrel::TimerThread;

// Every reading one millisecond on, so that intervals pass at once however the threads run.
std::atomic<std::uint32_t> now{0};
std::uint32_t SteppingTicks() {
    return now.fetch_add(1);
}

// What a callback and the owner share; it outlives the timer, whoever destroys that.
struct Record {
    std::atomic<int> calls{0};
    std::atomic<bool> inCallback{false};
    std::atomic<bool> release{true};    // a callback waits while this is false
    std::atomic<bool> finished{false};  // the owner joined or destroyed the timer
    int destroyOnCall = 0;  // the callback destroys its own timer on this call (0: never)
    int stopOnCall = 0;     // the callback stops its own timer on this call (0: never)
};

struct Slot {
    std::unique_ptr<TimerThread> timer;  // null once gone or handed to its own callback
    std::shared_ptr<Record> record;
    bool started = false;
};

void Start(Slot& slot, FuzzedDataProvider& in) {
    auto record = std::make_shared<Record>();
    record->destroyOnCall = in.ConsumeIntegralInRange(0, 3);
    record->stopOnCall = in.ConsumeIntegralInRange(0, 3);
    if (record->destroyOnCall > 0 && record->stopOnCall > 0) {
        record->stopOnCall = record->destroyOnCall;  // stopped earlier, it would never be freed
    }
    record->release = !in.ConsumeBool();
    TimerThread* timer = slot.timer.get();
    if (record->destroyOnCall > 0) {
        slot.timer.release();  // the callback owns it now
    }
    timer->Start([timer, record] {
        NIMBREL_FUZZ_CHECK(!record->finished.load(), "a callback ran after its timer was joined");
        const int call = record->calls.fetch_add(1) + 1;
        record->inCallback = true;
        while (!record->release.load()) {
            std::this_thread::yield();
        }
        record->inCallback = false;
        if (call == record->stopOnCall) {
            timer->Stop();
        }
        if (call == record->destroyOnCall) {
            delete timer;
        }
    });
    slot.record = std::move(record);
    slot.started = true;
}

void Finish(Slot& slot, bool duringCallback) {
    if (!slot.timer) {
        return;
    }
    if (duringCallback && slot.started) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!slot.record->inCallback.load() && slot.timer->IsRunning()) {
            NIMBREL_FUZZ_CHECK(std::chrono::steady_clock::now() < deadline,
                               "a running timer never called back");
            std::this_thread::yield();
        }
    }
    if (slot.record) {
        slot.record->release = true;
    }
    slot.timer.reset();
    if (slot.record) {
        slot.record->finished = true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool installed = (nimbrel::SetTickSource(SteppingTicks), true);
    (void)installed;
    FuzzedDataProvider in(data, size);
    Slot slots[3];
    for (int operation = 0; operation < 16 && in.remaining_bytes() > 0; ++operation) {
        Slot& slot = slots[in.ConsumeIntegralInRange(0, 2)];
        switch (in.ConsumeIntegralInRange(0, 5)) {
            case 0:
                if (!slot.timer && !slot.started) {
                    slot.timer = std::make_unique<TimerThread>();
                    slot.timer->SetInterval(in.ConsumeIntegralInRange<std::uint32_t>(0, 3));
                    slot.timer->ResetAfterCallback() = in.ConsumeBool();
                }
                break;
            case 1:
                if (slot.timer && !slot.started) {
                    Start(slot, in);
                }
                break;
            case 2:
                if (slot.timer) {
                    slot.timer->Stop();
                }
                break;
            case 3:
                if (slot.timer) {
                    slot.timer->Stop();
                    if (slot.record) {
                        slot.record->release = true;
                    }
                    slot.timer->Join();
                    if (slot.record) {
                        slot.record->finished = true;
                    }
                }
                break;
            case 4:
                if (slot.record) {
                    slot.record->release = true;
                }
                break;
            default:
                Finish(slot, in.ConsumeBool());
                break;
        }
    }
    for (Slot& slot : slots) {
        Finish(slot, false);
    }
    // Timers handed to their own callbacks end by themselves.
    for (Slot& slot : slots) {
        if (slot.record) {
            slot.record->release = true;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (TimerThread::RunningCount() != 0) {
        NIMBREL_FUZZ_CHECK(std::chrono::steady_clock::now() < deadline,
                           "%d timer threads never ended", TimerThread::RunningCount());
        std::this_thread::yield();
    }
    return 0;
}
