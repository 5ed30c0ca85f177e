#pragma once

#include <cstdint>

namespace nimbrel {

// Multiplies every interval of every IntervalTimer and TimerThread at every test; 1.0 unless
// changed. Not synchronised: change it only while no timer thread runs.
extern float TimeScale;

// Answers one question against the millisecond tick count (platform/tick_count.h): has the
// scaled interval passed since the last time the answer was yes?
class IntervalTimer {
  public:
    // Milliseconds before scaling by TimeScale.
    void SetInterval(std::uint32_t milliseconds) { interval = milliseconds; }
    std::uint32_t Interval() const { return interval; }
    // The tick count at which the test last passed; 0 until then, so the first test compares
    // against the time since the clock began and passes at once in practice.
    std::uint32_t LastTick() const { return lastTick; }

    // True when at least interval * TimeScale milliseconds (taken in double precision, equality
    // passes) have passed since LastTick(); it then moves LastTick() to the tick count it read.
    // One wrap of the 32-bit tick count still gives the true elapsed time.
    bool HasElapsed();

  protected:
    std::uint32_t interval = 0;
    std::uint32_t lastTick = 0;
};

}  // namespace nimbrel
