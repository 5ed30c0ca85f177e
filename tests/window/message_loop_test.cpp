/*
 * Runs the message loop, and the whole program around it, against a fake window system whose
 * onPeek callback serves as the script. It is called at the start of each pass, where a test can
 * note the frames drawn so far, move the clock, or queue a message. The loop runs until it takes a
 * quit message, so each test that enters it must post one or send a close request that leads to
 * one. The tests that start the timer thread also check that it has ended.
 */
#include "demo/message_loop.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "demo/demo_globals.h"
#include "demo/demo_main.h"
#include "demo/window_procedure.h"
#include "tests/demo/fake_clock.h"
#include "tests/window/demo_test_procedure.h"
#include "tests/window/fake_window_system.h"

namespace nimbrel {
namespace {

using testing::fakeNow;
using testing::FakeTicks;
using testing::FakeWindowSystem;
using testing::ScopedTickSource;

using testing::procedureDemo;
using testing::procedureWindow;
using testing::TestProcedure;

// Creates no window itself, since the tests differ in whether the scene has a timer thread and in
// how creation goes.
class MessageLoopTest : public ::testing::Test {
  protected:
    MessageLoopTest() {
        procedureDemo = &demo;
        procedureWindow = &window;
    }
    ~MessageLoopTest() override {
        procedureDemo = nullptr;
        procedureWindow = nullptr;
    }

    WaterDemo demo;
    FakeWindowSystem system;
    AppWindow window;
};

TEST_F(MessageLoopTest, OneMessagePerPassAndAFrameWheneverTheGateOpens) {
    // The fake time moves only when onPeek stores a new value, so which pass draws a frame does
    // not depend on the machine's speed.
    fakeNow.store(1000);
    const ScopedTickSource clock(FakeTicks);
    demo.SetupSceneWithoutTimer();
    window.SetupClass(&system, TestProcedure, 0, 0xFFFFFF, 0, 0, 1024, 768);
    ASSERT_EQ(window.Create(&system, 0), 1);
    // Both are queued before the loop starts: a loop that emptied the queue in one pass would
    // already show two particles at pass 1.
    system.Queue(WM_KEYDOWN, VK_RETURN);
    system.Queue(WM_KEYDOWN, VK_RETURN);

    std::vector<int> framesSeen;
    std::vector<std::int32_t> particlesSeen;
    system.onPeek = [&](int pass) {
        // Noted before the pass takes its message, so entry n shows the result of passes 0 to n -
        // 1.
        framesSeen.push_back(system.window->presentCount);
        particlesSeen.push_back(demo.water.ParticleCount());
        if (pass == 2) {
            fakeNow.store(1000 + 59);  // one millisecond short of the next frame
        } else if (pass == 3) {
            fakeNow.store(1000 + 60);
        } else if (pass == 4) {
            system.PostQuitMessage(0);
        }
    };
    EXPECT_EQ(RunMessageLoop(system, demo, window), kExitWindowClosed);

    // Pass 0 handles the first Return and draws at once (the gate's last tick is 0); pass 1
    // the second Return, no frame; pass 2 nothing (59 ms); pass 3 draws; pass 4 quits.
    EXPECT_EQ(framesSeen, (std::vector<int>{0, 1, 1, 1, 2}));
    // The first Return shows at pass 1 and the second at pass 2, though no frame is drawn between
    // them: input does not wait for the gate.
    EXPECT_EQ(particlesSeen, (std::vector<std::int32_t>{0, 1, 2, 2, 2}));
    // The quit message is taken in the very pass that posts it, because the queue was empty by
    // then.
    EXPECT_EQ(system.queue.size(), 0u);
}

TEST_F(MessageLoopTest, FirstFramePutsTheRepulsorAtTheStartingMouseMinusTheOffsets) {
    demo.SetupSceneWithoutTimer();
    window.SetupClass(&system, TestProcedure, 0, 0xFFFFFF, 0, 0, 1024, 768);
    // The frame is set during creation and no position change is sent, so the offsets must come
    // from what Create reads itself: 1024 - 1016 = 8 and 768 - 740 = 28.
    system.onCreate = [](testing::FakeWindow& created) {
        created.Place(Rect{0, 0, 1024, 768}, 1016, 740);  // 4-pixel frame, 20-pixel title
    };
    ASSERT_EQ(window.Create(&system, 0), 1);
    // Quitting waits for pass 1, so that pass 0 can draw the frame whose positions are checked.
    system.onPeek = [&](int pass) {
        if (pass == 1) {
            system.PostQuitMessage(0);
        }
    };
    EXPECT_EQ(RunMessageLoop(system, demo, window), kExitWindowClosed);
    EXPECT_EQ(demo.absorb1.Position().x, 100.0f - 8.0f);
    EXPECT_EQ(demo.absorb1.Position().y, 100.0f - 28.0f);
    EXPECT_EQ(demo.water.Position().x, 92.0f);
    // The water sits 5 pixels below the repulsor: 100 - 28 + 5 = 77.
    EXPECT_EQ(demo.water.Position().y, 77.0f);
}

TEST_F(MessageLoopTest, QuitStopsTheTimerThreadAndWaitsForIt) {
    demo.SetupScene();
    ASSERT_TRUE(demo.SimTimer.IsRunning());
    window.SetupClass(&system, TestProcedure, 0, 0xFFFFFF, 0, 0, 1024, 768);
    ASSERT_EQ(window.Create(&system, 0), 1);
    // The close request destroys the window, WM_DESTROY posts the quit message, and the loop takes
    // that in a later pass.
    system.Queue(WM_CLOSE);
    EXPECT_EQ(RunMessageLoop(system, demo, window), kExitWindowClosed);
    EXPECT_FALSE(demo.SimTimer.IsRunning());
    EXPECT_EQ(TimerThread::RunningCount(), 0) << "the timer thread has left its loop";
    EXPECT_TRUE(system.window->IsDestroyed());
}

TEST_F(MessageLoopTest, WithoutAWindowTheDemoStopsItsTimerAndSaysWhy) {
    system.failure = "cannot open a display: x11 not available";
    std::ostringstream errors;
    EXPECT_EQ(RunDemo(system, demo, window, TestProcedure, errors), kExitNoWindow);
    EXPECT_FALSE(demo.SimTimer.IsRunning());
    EXPECT_EQ(TimerThread::RunningCount(), 0);
    const std::string message = errors.str();
    EXPECT_NE(message.find("cannot open a display: x11 not available"), std::string::npos)
        << "got: " << message;
    EXPECT_NE(message.find("nimbrel-sim"), std::string::npos) << "got: " << message;
}

TEST_F(MessageLoopTest, AnEffectFileThatDoesNotLoadStopsTheDemoBeforeAnythingStarts) {
    std::ostringstream errors;
    EXPECT_EQ(RunDemo(system, demo, window, TestProcedure, errors, "no-such-effect.json"),
              kExitBadEffect);
    // Compared whole, as path, line, column and reason; a file that cannot be opened is reported
    // at 1:1.
    EXPECT_EQ(errors.str(), "nimbrel-demo: no-such-effect.json:1:1: No such file or directory\n");
    EXPECT_FALSE(demo.SimTimer.IsRunning());
    EXPECT_EQ(system.window, nullptr) << "no window was created";
}

// The program's own objects and window procedure, wired as nimbrel-demo wires them.
TEST(DemoProgramTest, RunsTheSceneInTheWindowUntilItIsClosed) {
    // Demo and MainWindow are globals and outlive this test, so another test that uses them cannot
    // count on untouched state.
    FakeWindowSystem system;
    system.onPeek = [&](int pass) {
        // Passes 0, 1 and 2 take one of these messages each, so the close request queued at pass 3
        // comes after all of them.
        if (pass == 0) {
            system.cursor = Point{40, 90};
            system.Queue(WM_MOUSEMOVE);
            system.Queue(WM_KEYDOWN, VK_RETURN);
            system.Queue(WM_KEYDOWN, VK_SPACE);
        } else if (pass == 3) {
            system.Queue(WM_CLOSE);
        }
    };
    std::ostringstream errors;
    EXPECT_EQ(RunDemo(system, Demo, MainWindow, WndProc, errors), kExitWindowClosed);
    EXPECT_EQ(errors.str(), "");

    EXPECT_EQ(system.created.className, "Nimbrel_TestApp");
    EXPECT_EQ(system.created.title, "Nimbrel");
    EXPECT_EQ(system.created.style, WindowStyle::Framed);
    EXPECT_EQ(system.created.outer.right, 1024);
    EXPECT_EQ(system.created.outer.bottom, 768);
    EXPECT_EQ(system.created.background, PackColor(0, 0, 0));
    EXPECT_EQ(system.iconRequests, (std::vector<std::string>{"IDI_ICON1"}));

    // The message itself carries 0 as its position; 40 can only come from the system's cursor.
    EXPECT_EQ(Demo.MouseX.load(), 40);
    EXPECT_EQ(Demo.water.ParticleCount(), 1);
    EXPECT_TRUE(Demo.water.Blend());
    // Only a lower bound, since the real clock decides how many passes draw.
    EXPECT_GE(system.window->presentCount, 1);
    EXPECT_EQ(system.quitCodes, (std::vector<std::int32_t>{0}));
    EXPECT_FALSE(Demo.SimTimer.IsRunning());
    EXPECT_EQ(TimerThread::RunningCount(), 0);
}

}  // namespace
}  // namespace nimbrel
