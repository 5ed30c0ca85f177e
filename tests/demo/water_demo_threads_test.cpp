#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <nimbrel/platform/surface.h>
#include "demo/frame.h"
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

// A window with a real back buffer, for the main thread's side.
class SurfaceWindow {
  public:
    std::int32_t OffsetX() const { return 3; }
    std::int32_t OffsetY() const { return 20; }
    void Clear() { surface.FillRect(0, 0, surface.Width(), surface.Height(), 0); }
    Surface* BackBuffer() { return &surface; }
    void WriteText(const char* text, std::int32_t x, std::int32_t y) {
        surface.DrawText(x, y, text);
    }
    void Present() {}

    Surface surface{300, 200};
};

// The main thread's work (frames, emission, mouse movement) against a running timer thread:
// under ThreadSanitizer this shows any unguarded sharing.
TEST(WaterDemoThreadsTest, FramesAndEmissionRunAlongsideTheTicks) {
    TimeScale = 0.05f;  // a tick every 3 ms, so that many ticks meet the frames
    {
        WaterDemo demo;
        demo.SetupScene();
        SurfaceWindow window;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::int32_t oldestAge = 0;
        for (int frame = 0; oldestAge < 20 && std::chrono::steady_clock::now() < deadline;
             ++frame) {
            demo.MouseX = 40 + frame % 20;
            demo.MouseY = 60;
            if (frame < 200) {
                EmitOnce(demo);
            }
            DrawFrame(demo, window);
            const std::lock_guard<std::mutex> lock(demo.SceneLock);
            // Every particle keeps its age in the first slots of the pool: none retires.
            oldestAge = demo.water.Particles()[0].age;
        }
        EXPECT_GE(oldestAge, 20) << "the timer thread ticked too few times in 30 s";
        demo.SimTimer.Stop();
        demo.SimTimer.Join();
        EXPECT_EQ(TimerThread::RunningCount(), 0);
    }
    TimeScale = 1.0f;
}

}  // namespace
}  // namespace nimbrel
