/*
 * Runs the demo's frame functions on a window that logs each drawing call, so the order of
 * painting can be compared with a list of strings. DrawFrame takes the mouse position, moves the
 * repulsor and the emitter, then paints and times the painting; PaintFrame does the painting
 * alone. The fixture sets up the scene without its timer thread, so the simulation advances just
 * when a test calls SimulationTick. A shared stepping clock makes durations exact: two successive
 * readings differ by 1 ms.
 */
#include "demo/frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/demo/fake_clock.h"

namespace nimbrel {
namespace {

// A window that records what the frame steps ask of it, drawing into a real surface.
class RecordingWindow {
  public:
    // Without a back buffer the surface stays null, and BackBuffer then hands that null to the
    // frame code.
    RecordingWindow(std::int32_t offsetX, std::int32_t offsetY, bool hasBackBuffer)
        : offsetX(offsetX), offsetY(offsetY) {
        if (hasBackBuffer) {
            surface = std::make_unique<Surface>(400, 300);
        }
    }
    std::int32_t OffsetX() const { return offsetX; }
    std::int32_t OffsetY() const { return offsetY; }
    void Clear() {
        calls.push_back("Clear");
        if (surface) {
            surface->FillRect(0, 0, surface->Width(), surface->Height(), 0);
        }
    }
    Surface* BackBuffer() {
        // Logged even when the result is null, so the list shows that the frame asked for the
        // buffer.
        calls.push_back("BackBuffer");
        return surface.get();
    }
    // Text is logged but not drawn, so it cannot change the pixels a test reads back.
    void WriteText(const char* text, std::int32_t x, std::int32_t y) {
        calls.push_back("WriteText(" + std::string(text) + ", " + std::to_string(x) + ", " +
                        std::to_string(y) + ")");
    }
    void Present() { calls.push_back("Present"); }

    std::int32_t offsetX;
    std::int32_t offsetY;
    std::unique_ptr<Surface> surface;
    std::vector<std::string> calls;
};

class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::steppingNow = 1000;
        demo.SetupSceneWithoutTimer();
    }
    // Declared before demo, so the stepping source is in place before the scene is built and is
    // removed after the scene is destroyed.
    testing::ScopedTickSource clock{testing::SteppingTicks};
    WaterDemo demo;
};

TEST_F(FrameTest, FrameMovesRepulsorAndEmitterToTheMouseThenPaintsInOrder) {
    demo.MouseX = 300;
    demo.MouseY = 200;
    demo.SimulationTick();  // a status line to write
    // The window offset is subtracted from the mouse position: 300 - 8 = 292 and 200 - 30 = 170,
    // with the emitter 5 further down at 175.
    RecordingWindow window(8, 30, true);
    DrawFrame(demo, window);
    EXPECT_EQ(demo.absorb1.Position().x, 292.0f);
    EXPECT_EQ(demo.absorb1.Position().y, 170.0f);
    EXPECT_EQ(demo.water.Position().x, 292.0f);
    EXPECT_EQ(demo.water.Position().y, 175.0f);
    // Sim is 1 because the tick read the clock once at its start and once at its end; Draw is 0
    // because no frame had been painted when the line was formatted.
    const std::vector<std::string> expected = {
        "Clear", "BackBuffer", "WriteText(0, X:300, Y:200, Sim:1, Draw:0, 0, 0)", "Present"};
    EXPECT_EQ(window.calls, expected);
    // The stepping clock moves 1 ms per reading: one reading before the paint, one after.
    EXPECT_EQ(demo.DrawDuration.load(), 1u);

    // The next emission starts at the new emitter position and is drawn in the start colour.
    EmitOnce(demo);
    ASSERT_EQ(demo.water.ParticleCount(), 1);
    EXPECT_EQ(demo.water.Particles()[0].position.x, 292.0f);
    EXPECT_EQ(demo.water.Particles()[0].position.y, 175.0f);
    DrawFrame(demo, window);
    EXPECT_EQ(window.surface->GetPixel(292, 175), PackColor(0, 250, 250));
}

TEST_F(FrameTest, EmitterSitsFiveBelowTheRepulsorRoundedOnce) {
    // 16777217 has no float: the repulsor sits at 16777216 and the emitter 5 below that
    // (16777221, rounded to the float 16777220), not 5 below the mouse (16777222).
    demo.MouseX = 0;
    demo.MouseY = 16777217;
    // Zero offsets keep the subtraction exact, which leaves the conversion to float as the source
    // of rounding.
    RecordingWindow window(0, 0, true);
    DrawFrame(demo, window);
    EXPECT_EQ(demo.absorb1.Position().y, 16777216.0f);
    EXPECT_EQ(demo.water.Position().y, 16777220.0f);
}

TEST_F(FrameTest, ScreenToClientTakesTheExactDifference) {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::int32_t screen, offset;
        float expected;
    };
    // Differences wrapped to 32 bits would give 2147483647, -1 and 1 in the last three cases. The
    // expected literals round to float as well, for instance 4294967295 to 4294967296.
    const Case cases[] = {
        {100, 0, 100.0f},
        {5, 8, -3.0f},
        {kMin, 1, -2147483649.0f},  // would overflow in 32 bits
        {kMax, kMin, 4294967295.0f},
        {kMin, kMax, -4294967295.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen) + " - " + std::to_string(c.offset));
        EXPECT_EQ(ScreenToClient(c.screen, c.offset), c.expected);
    }
}

TEST_F(FrameTest, WithoutBackBufferNothingIsDrawnButTheRestHappens) {
    EmitOnce(demo);
    RecordingWindow window(0, 0, false);
    DrawFrame(demo, window);
    // No tick has run, so the status text is empty, yet it is still written and the frame
    // presented.
    const std::vector<std::string> expected = {"Clear", "BackBuffer", "WriteText(, 0, 0)",
                                               "Present"};
    EXPECT_EQ(window.calls, expected);
    EXPECT_EQ(demo.absorb1.Position().x, 100.0f);
}

TEST_F(FrameTest, PaintMovesNothingAndKeepsTheDrawingTimes) {
    RecordingWindow window(0, 0, true);
    DrawFrame(demo, window);
    // The stepping clock never repeats a reading here, so a start tick stored again by PaintFrame
    // would differ from this one. The duration could come out as 1 a second time.
    const std::uint32_t start = demo.DrawStartTick.load();
    const std::uint32_t duration = demo.DrawDuration.load();
    demo.MouseX = 500;
    demo.MouseY = 400;
    window.calls.clear();
    PaintFrame(demo, window);
    // The mouse has moved to (500, 400), but the positions stay those of the earlier frame: 100
    // for the repulsor, 100 + 5 for the emitter.
    EXPECT_EQ(window.calls.size(), 4u);
    EXPECT_EQ(demo.absorb1.Position().x, 100.0f);
    EXPECT_EQ(demo.water.Position().y, 105.0f);
    EXPECT_EQ(demo.DrawStartTick.load(), start);
    EXPECT_EQ(demo.DrawDuration.load(), duration);
}

TEST_F(FrameTest, SpaceTogglesBlendingAndReturnEmitsOneParticle) {
    EXPECT_FALSE(demo.water.Blend());
    ToggleBlend(demo);
    EXPECT_TRUE(demo.water.Blend());
    ToggleBlend(demo);
    EXPECT_FALSE(demo.water.Blend());
    // One emission more than the pool holds; with no tick in between, no particle ages or retires
    // to free a slot.
    for (int i = 0; i < 1201; ++i) {
        EmitOnce(demo);
    }
    EXPECT_EQ(demo.water.ParticleCount(), 1200) << "a full pool takes no more";
}

}  // namespace
}  // namespace nimbrel
