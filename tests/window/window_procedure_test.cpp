/*
 * Drives the demo's message handling on a fake window system. The fixture creates an AppWindow,
 * then each test sends messages through DispatchWindowMessage and reads the outcome from the
 * scene, the window's geometry and back buffer, or the fake's queue. Keys change the scene at
 * once, mouse movement is only recorded until DrawFrame uses it, and a paint redraws without
 * moving anything. No timer thread runs, so simulated time passes only where a test calls
 * SimulationTick, which makes particle counts and ages exact.
 */
#include "demo/window_procedure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/platform/bitmap_font.h>
#include "demo/effect_keys.h"
#include "demo/frame.h"
#include "demo/water_scene.h"
#include "tests/window/demo_test_procedure.h"
#include "tests/window/fake_window_system.h"

namespace nimbrel {
namespace {

using testing::FakeWindowSystem;

using testing::procedureDemo;
using testing::procedureWindow;
using testing::TestProcedure;

const PackedColor kStartColor = PackColor(0, 250, 250);

// The demo's scene without its timer thread, in a created window with an openbox-like frame
// (1 pixel at the sides, 20 on top, 5 at the bottom).
class WindowProcedureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both pointers are set before the class is set up and the window created, so they are in
        // place for any message sent during creation.
        procedureDemo = &demo;
        procedureWindow = &window;
        demo.SetupSceneWithoutTimer();
        window.SetClassName("Nimbrel_TestApp");
        window.SetupClass(&system, TestProcedure, 0, 0xFFFFFF, 0, 0, 1024, 768);
        // A failure here is fatal: GoogleTest then skips the test body, which would use a null
        // hwnd, but still runs TearDown.
        ASSERT_EQ(window.Create(&system, 0), 1);
        hwnd = system.window.get();
        // The outer size of 1024 by 768 less the client size of 1022 by 743 leaves 2 pixels across
        // (1 + 1) and 25 down (20 + 5), the offsets that later tests rely on.
        hwnd->Place(Rect{0, 0, 1024, 768}, 1022, 743);
        // Place changes the fake only; this message makes the AppWindow take over the new
        // geometry.
        Send(WM_WINDOWPOSCHANGED);
    }
    void TearDown() override {
        // Cleared while the members still exist, so the globals never point at a destroyed demo or
        // window.
        procedureDemo = nullptr;
        procedureWindow = nullptr;
    }

    MessageResult Send(MessageId message, MessageWord word = 0, MessageLong longParam = 0) {
        // Calls the dispatcher directly, bypassing system.queue, so the effects are complete when
        // Send returns.
        return DispatchWindowMessage(WindowMessage{hwnd, message, word, longParam});
    }

    // Members are destroyed in reverse order, so the window goes before the system it was created
    // with. The raw hwnd is borrowed from system.window and must not be deleted.
    WaterDemo demo;
    FakeWindowSystem system;
    AppWindow window;
    testing::FakeWindow* hwnd = nullptr;
};

TEST_F(WindowProcedureTest, ReturnEmitsAndSpaceTogglesBlendingOncePerKeyMessage) {
    struct Case {
        const char* name;
        MessageId message;
        VirtualKey key;
        MessageLong repeat;
        std::int32_t particlesAdded;
        bool blendToggled;
    };
    const Case cases[] = {
        {"Return", WM_KEYDOWN, VK_RETURN, 0, 1, false},
        {"Return auto-repeat", WM_KEYDOWN, VK_RETURN, 1, 1, false},
        {"Space", WM_KEYDOWN, VK_SPACE, 0, 0, true},
        {"Space auto-repeat", WM_KEYDOWN, VK_SPACE, 1, 0, true},
        {"another key", WM_KEYDOWN, 77, 0, 0, false},
        {"Alt+Return", WM_SYSKEYDOWN, VK_RETURN, 0, 0, false},
        {"Alt+Space", WM_SYSKEYDOWN, VK_SPACE, 0, 0, false},
    };
    for (const Case& c : cases) {
        // The cases share one scene and their effects add up, so each is measured as a change: the
        // second Return starts from one particle and ends with two.
        const std::int32_t before = demo.water.ParticleCount();
        const bool blend = demo.water.Blend();
        EXPECT_EQ(Send(c.message, c.key, c.repeat), 0) << c.name;
        EXPECT_EQ(demo.water.ParticleCount() - before, c.particlesAdded) << c.name;
        EXPECT_EQ(demo.water.Blend() != blend, c.blendToggled) << c.name;
    }
}

// An explosion (bursts, blending emitters) and a classic spout (neither) as effect files.
constexpr const char* kBurstAndPlain = R"({"nimbrel_effect": 1, "emitters": [
  {"name": "Boom", "type": "spot", "capacity": 500, "lifetime": 50, "speed": 2,
   "bursts": [{"count": 120}, {"step": 30, "count": 80}], "blend_mode": "add"},
  {"name": "Spout", "type": "spot", "capacity": 500, "lifetime": 50, "rate": 1}
]})";

TEST_F(WindowProcedureTest, WithAnEffectTheKeysPlayIt) {
    demo.PlayEffect(std::make_unique<EffectScene>(ReadEffect(kBurstAndPlain, "boom.json")));
    // These references are kept across the restart below, which therefore has to rebuild the scene
    // in place.
    EffectScene& scene = *demo.Effect();
    const Emitter& boom = *scene.FindEmitter("Boom");
    const Emitter& spout = *scene.FindEmitter("Spout");
    // Return fires every burst of the emitters with bursts, at once; the spout has none.
    Send(WM_KEYDOWN, VK_RETURN, 0);
    // The two bursts together, 120 + 80, although the second is scheduled for step 30: the key
    // does not wait for the schedule.
    EXPECT_EQ(boom.ParticleCount(), 200);
    EXPECT_EQ(spout.ParticleCount(), 0);
    // Space: only where the file blends.
    Send(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_FALSE(boom.Blend());
    EXPECT_FALSE(spout.Blend());
    Send(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_TRUE(boom.Blend());
    // P pauses the steps, not the frames; a second P resumes.
    Send(WM_KEYDOWN, VK_P, 0);
    demo.SimulationTick();
    // Still 200: a paused tick neither emits nor ages anything away.
    EXPECT_EQ(demo.Effect()->ParticleCount(), 200);
    Send(WM_KEYDOWN, VK_P, 0);
    demo.SimulationTick();
    // The first step that really runs adds the scheduled burst of 120 and one particle from the
    // spout to the 200 already there. The paused tick used up no step, or the burst would have
    // been missed.
    EXPECT_EQ(demo.Effect()->ParticleCount(), 200 + 120 + 1);
    // R: the effect as just built, in place (references stay valid), where it stood.
    demo.Effect()->Place(Placement(30.0f, 40.0f, 0.0f, 1.0f));
    Send(WM_KEYDOWN, VK_R, 0);
    EXPECT_EQ(demo.Effect(), &scene);
    EXPECT_EQ(boom.ParticleCount(), 0);
    EXPECT_EQ(demo.Effect()->ParticleCount(), 0);
    EXPECT_EQ(demo.Effect()->GetPlacement().X(), 30.0f);
    demo.SimulationTick();
    // The schedule starts over as well: the burst of step 0 fires again, plus one spout particle,
    // with none of the earlier 321 left.
    EXPECT_EQ(demo.Effect()->ParticleCount(), 120 + 1);

    // The keys' line, at the bottom, in the window only.
    const auto rowLit = [&] {
        // Repaints on each call, so the answer reflects the current value of ShowEffectKeys.
        PaintFrame(demo, window);
        const Surface& back = *window.BackBuffer();
        const std::int32_t bottom = window.ClientRectangle().bottom;
        // Scans one text row at the bottom, 200 pixels wide; a single pixel that is not 0 counts
        // as text. This works only while no particle is drawn in that strip.
        for (std::int32_t y = bottom - BitmapFont::kCellHeight; y < bottom; ++y) {
            for (std::int32_t x = 0; x < 200; ++x) {
                if (back.GetPixel(x, y) != 0) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_FALSE(rowLit());
    demo.ShowEffectKeys = true;
    EXPECT_TRUE(rowLit());
    EXPECT_EQ(EffectKeysLine(demo),
              "Return: bursts  Space: blending (its blending emitters)  R: restart  P: pause");
    Send(WM_KEYDOWN, VK_P, 0);
    // The suffix "  -- paused" is 11 characters long, counting its two leading spaces.
    EXPECT_EQ(EffectKeysLine(demo).substr(EffectKeysLine(demo).size() - 11), "  -- paused");
}

TEST_F(WindowProcedureTest, TheBuiltInSceneIgnoresRestartAndPause) {
    Send(WM_KEYDOWN, VK_RETURN, 0);
    Send(WM_KEYDOWN, VK_R, 0);
    Send(WM_KEYDOWN, VK_P, 0);
    EXPECT_FALSE(demo.Paused.load());
    demo.SimulationTick();
    // One particle shows that R did not clear the scene, and its age of 1 that P did not stop the
    // tick.
    EXPECT_EQ(demo.water.ParticleCount(), 1);
    EXPECT_EQ(demo.water.Particles()[0].age, 1);
    EXPECT_EQ(EffectKeysLine(demo), "");
}

TEST_F(WindowProcedureTest, HeldKeysActOnEveryRepeat) {
    for (int i = 0; i < 25; ++i) {
        // The first message is the press, with a repeat value of 0; the other 24 are auto-repeats.
        // No tick runs in between, so no particle can expire and the count must be 25.
        Send(WM_KEYDOWN, VK_RETURN, i == 0 ? 0 : 1);
    }
    EXPECT_EQ(demo.water.ParticleCount(), 25);
    const bool blend = demo.water.Blend();
    Send(WM_KEYDOWN, VK_SPACE, 0);
    Send(WM_KEYDOWN, VK_SPACE, 1);
    EXPECT_EQ(demo.water.Blend(), blend) << "two toggles restore the setting";
}

TEST_F(WindowProcedureTest, MouseMovementRecordsTheCursorsScreenPositionForTheNextFrame) {
    // Deliberately far from the (5, 6) sent with the message, so the two sources cannot be
    // confused.
    system.cursor = Point{612, 400};
    const Vector2 repulsor = demo.absorb1.Position();
    // The message's own client coordinates are not what counts.
    EXPECT_EQ(Send(WM_MOUSEMOVE, 0, PackPoint(5, 6)), 0);
    EXPECT_EQ(demo.MouseX.load(), 612);
    EXPECT_EQ(demo.MouseY.load(), 400);
    EXPECT_EQ(demo.absorb1.Position().x, repulsor.x) << "moves only at the next frame";
    EXPECT_EQ(demo.absorb1.Position().y, repulsor.y);

    DrawFrame(demo, window);
    // Offsets 2 and 25 with this frame: the cursor's client position (611, 380) shifted by the
    // right and bottom borders.
    EXPECT_EQ(demo.absorb1.Position().x, 610.0f);
    EXPECT_EQ(demo.absorb1.Position().y, 375.0f);
    EXPECT_EQ(demo.water.Position().x, 610.0f);
    EXPECT_EQ(demo.water.Position().y, 380.0f);
}

TEST_F(WindowProcedureTest, PaintRedrawsAtOnceWithoutMovingAnythingOrTiming) {
    // A known position and no speed, so that any movement of the emitter by the paint would show
    // in the checks below.
    demo.water.PositionX() = 50.0f;
    demo.water.PositionY() = 80.0f;
    demo.water.Speed() = 0.0f;
    demo.water.SpeedSpread() = 0.0f;
    Send(WM_KEYDOWN, VK_RETURN, 0);
    demo.SimulationTick();  // a status line to draw
    // Marker values: a paint that recorded its timing would replace them.
    demo.DrawStartTick.store(1234);
    demo.DrawDuration.store(77);
    const Vector2 repulsor = demo.absorb1.Position();
    // Compared as a difference, since setting up the window may already have presented.
    const int presents = hwnd->presentCount;

    EXPECT_EQ(Send(WM_PAINT), 0);
    EXPECT_EQ(hwnd->presentCount, presents + 1);
    const Surface& buffer = *window.BackBuffer();
    // The pixel is looked up at the particle's own position after the tick, cut to whole pixels.
    const Particle& particle = demo.water.Particles()[0];
    EXPECT_EQ(buffer.GetPixel(static_cast<std::int32_t>(particle.position.x),
                              static_cast<std::int32_t>(particle.position.y)),
              kStartColor);
    EXPECT_EQ(buffer.GetPixel(0, 0), PackColor(255, 255, 255))
        << "the status line's white background at the top-left corner";
    EXPECT_EQ(demo.absorb1.Position().x, repulsor.x);
    EXPECT_EQ(demo.absorb1.Position().y, repulsor.y);
    EXPECT_EQ(demo.water.Position().x, 50.0f);
    EXPECT_EQ(demo.DrawStartTick.load(), 1234u);
    EXPECT_EQ(demo.DrawDuration.load(), 77u);
}

TEST_F(WindowProcedureTest, PositionChangesReachTheWindow) {
    hwnd->Place(Rect{300, 200, 1324, 968}, 1022, 743);
    EXPECT_EQ(Send(WM_WINDOWPOSCHANGED), 0);
    EXPECT_EQ(window.WindowRectangle().left, 300);
    // The window's corner plus its borders: 300 + 2 across and 200 + 25 down.
    EXPECT_EQ(window.OffsetX(), 302);
    EXPECT_EQ(window.OffsetY(), 225);
}

TEST_F(WindowProcedureTest, CloseRequestDestroysTheWindowWhichPostsTheQuitMessage) {
    EXPECT_EQ(Send(WM_COMMAND, 5, 6), 0);
    EXPECT_TRUE(system.queue.empty()) << "a command does nothing";

    EXPECT_EQ(Send(WM_CLOSE), 0);
    EXPECT_TRUE(hwnd->IsDestroyed());
    // Fatal, as the next line reads the first element and would go out of bounds on an empty list.
    ASSERT_EQ(system.quitCodes.size(), 1u);
    EXPECT_EQ(system.quitCodes[0], 0);
    ASSERT_EQ(system.queue.size(), 1u);
    EXPECT_EQ(system.queue.front().message, WM_QUIT);
}

}  // namespace
}  // namespace nimbrel
