#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "demo/water_scene.h"

namespace nimbrel {
namespace {

// On the real clock: waits (generously) for the timer thread's first tick.
bool WaitForStatusLine(const WaterDemo& demo) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (demo.StatusLine.Load()[0] != '\0') {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(WaterDemoThreadsTest, SetupStartsTheTickAndDestructionWaitsForIt) {
    {
        WaterDemo demo;
        demo.SetupScene();
        EXPECT_TRUE(demo.SimTimer.IsRunning());
        ASSERT_TRUE(WaitForStatusLine(demo)) << "no tick within 20 s";
        const std::string line = demo.StatusLine.Load().data();
        EXPECT_EQ(line.rfind("0, X:100, Y:100, Sim:", 0), 0u) << "got \"" << line << "\"";
        EXPECT_EQ(TimerThread::RunningCount(), 1);
    }
    EXPECT_EQ(TimerThread::RunningCount(), 0);
}

}  // namespace
}  // namespace nimbrel
