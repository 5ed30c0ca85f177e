/*
 * Checks when an interval timer lets its caller through, on a clock set by hand. HasElapsed
 * compares the time since the last passing test with the interval times the global TimeScale; a
 * pass stores the current tick, a failure changes nothing.
 */
#include "demo/interval_timer.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/demo/fake_clock.h"

namespace nimbrel {
namespace {

using testing::fakeNow;

class IntervalTimerTest : public ::testing::Test {
  protected:
    // TimeScale is global, so a scale left by the table test would stretch intervals in later
    // tests.
    void TearDown() override { TimeScale = 1.0f; }
    testing::ScopedTickSource clock{testing::FakeTicks};
};

TEST_F(IntervalTimerTest, FirstTestComparesAgainstTickZero) {
    IntervalTimer timer;
    timer.SetInterval(60);
    fakeNow = 59;
    EXPECT_FALSE(timer.HasElapsed());
    EXPECT_EQ(timer.LastTick(), 0u);
    fakeNow = 60;
    EXPECT_TRUE(timer.HasElapsed());
    EXPECT_EQ(timer.LastTick(), 60u);
}

TEST_F(IntervalTimerTest, ZeroIntervalPassesEveryTest) {
    IntervalTimer timer;
    fakeNow = 0;
    // The interval is 0 unless set, and 0 ms elapsed already meets it, even twice at the same
    // tick.
    EXPECT_TRUE(timer.HasElapsed());
    EXPECT_TRUE(timer.HasElapsed());
}

// One row: a first pass at lastTick, then a second test at now.
struct ElapsedCase {
    const char* what;
    std::uint32_t interval;
    float scale;
    std::uint32_t lastTick;  // where a first passing test leaves the timer
    std::uint32_t now;
    bool passes;
};

TEST_F(IntervalTimerTest, ElapsedTimeAgainstScaledInterval) {
    const ElapsedCase cases[] = {
        {"59 ms of 60", 60, 1.0f, 1000, 1059, false},
        {"exactly 60 ms", 60, 1.0f, 1000, 1060, true},
        {"well past", 60, 1.0f, 1000, 5000, true},
        {"59 ms across the wrap", 60, 1.0f, 0xFFFFFFF0u, 43, false},
        {"60 ms across the wrap", 60, 1.0f, 0xFFFFFFF0u, 44, true},
        {"doubled interval, 119 ms", 60, 2.0f, 1000, 1119, false},
        {"doubled interval, 120 ms", 60, 2.0f, 1000, 1120, true},
        // 61 * 0.5 = 30.5: a threshold rounded to a whole millisecond would pass at 30.
        {"half-millisecond threshold, 30 ms", 61, 0.5f, 1000, 1030, false},
        {"half-millisecond threshold, 31 ms", 61, 0.5f, 1000, 1031, true},
        // 100 * 0.1f is 10.0000001490116 in double but exactly 10 once rounded to float.
        {"threshold kept in double, 10 ms", 100, 0.1f, 1000, 1010, false},
        {"threshold kept in double, 11 ms", 100, 0.1f, 1000, 1011, true},
    };
    for (const ElapsedCase& c : cases) {
        SCOPED_TRACE(c.what);
        TimeScale = c.scale;
        IntervalTimer timer;
        timer.SetInterval(c.interval);
        fakeNow = c.lastTick;
        // A new timer measures from tick 0. Every lastTick in the table is at least 1000, beyond
        // the largest threshold of 120, so this call passes and stores it.
        ASSERT_TRUE(timer.HasElapsed());
        fakeNow = c.now;
        EXPECT_EQ(timer.HasElapsed(), c.passes);
        // A pass stores the tick itself, not the due time: "well past" leaves 5000, not 1060.
        EXPECT_EQ(timer.LastTick(), c.passes ? c.now : c.lastTick);
    }
}

}  // namespace
}  // namespace nimbrel
