/*
 * Checks the water scene without its timer thread: each test builds its own WaterDemo, calls
 * SetupSceneWithoutTimer, and then makes any ticks or steps itself, so results don't depend on
 * scheduling. The status line tests replace the tick source before building the demo, which makes
 * the measured durations exact. The pouring tests drive the emitter directly and compare the live
 * particles byte for byte. The rest read back what setup registered and configured, or send one
 * particle at an edge of the cup.
 */
#include "demo/water_scene.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nimbrel/engine/random_range.h>

#include "tests/demo/fake_clock.h"

namespace nimbrel {
namespace {

using testing::fakeNow;
using testing::steppingNow;

// The conversion stops at the first NUL, so a line that has not been written yet reads as an empty
// string.
std::string StatusText(const WaterDemo& demo) {
    return demo.StatusLine.Load().data();
}

TEST(WaterSceneTest, FirstTickWithoutWindowFormatsTheStartingLine) {
    const testing::ScopedTickSource clock(testing::FakeTicks);
    fakeNow = 123456;
    WaterDemo demo;
    demo.SetupSceneWithoutTimer();
    EXPECT_EQ(StatusText(demo), "");
    // The clock stands still, so the step begins and ends on the same reading and Sim comes out as
    // 0.
    const std::int32_t written = demo.SimulationTick();
    const std::string expected = "0, X:100, Y:100, Sim:0, Draw:0";
    EXPECT_EQ(StatusText(demo), expected);
    // The returned count is the length of the text without its terminator, here 30.
    EXPECT_EQ(written, static_cast<std::int32_t>(expected.size()));
    EXPECT_EQ(demo.SimStartTick.load(), 123456u);
    EXPECT_EQ(demo.water.ParticleCount(), 0) << "the scene emits nothing by itself";
}

TEST(WaterSceneTest, StatusLineShowsEveryValueAsSigned32Bit) {
    // Each reading is 1 ms after the previous: the step takes 1 ms.
    const testing::ScopedTickSource clock(testing::SteppingTicks);
    // The first reading returns 0xFFFFFFFF and wraps the counter, so the next returns 0; the
    // unsigned difference 0 - 0xFFFFFFFF is 1. Nothing between here and the tick may read the
    // clock, or SimStartTick would no longer match.
    steppingNow = 0xFFFFFFFFu;  // the step starts just before the wrap
    WaterDemo demo;
    demo.SetupSceneWithoutTimer();
    demo.water.Emit();
    demo.water.Emit();
    demo.MouseX = std::numeric_limits<std::int32_t>::min();
    demo.MouseY = std::numeric_limits<std::int32_t>::max();
    // As a signed 32-bit value this is 2^32 - 2 - 2^32 = -2, which the line has to show.
    demo.DrawDuration = 0xFFFFFFFEu;
    const std::int32_t written = demo.SimulationTick();
    const std::string expected = "2, X:-2147483648, Y:2147483647, Sim:1, Draw:-2";
    EXPECT_EQ(StatusText(demo), expected);
    EXPECT_EQ(written, static_cast<std::int32_t>(expected.size()));
    EXPECT_EQ(demo.SimStartTick.load(), 0xFFFFFFFFu);
    EXPECT_EQ(demo.SimDuration.load(), 1u);
}

// Each scene draws from its own source: two built one after the other on one thread, the
// thread's own source moved on between them, pour the same particles.
TEST(WaterSceneTest, TwoScenesOnOneThreadPourTheSameParticles) {
    const auto pour = [] {
        auto demo = std::make_unique<WaterDemo>();
        demo->SetupSceneWithoutTimer();
        for (int tick = 0; tick < 40; ++tick) {
            demo->water.Emit();
            demo->water.Step();
        }
        const Particle* particles = demo->water.Particles();
        const auto* bytes = reinterpret_cast<const unsigned char*>(particles);
        // The bytes are copied out because the demo, and its particles with it, is destroyed when
        // the lambda returns.
        return std::vector<unsigned char>(bytes,
                                          bytes + sizeof(Particle) * demo->water.ParticleCount());
    };
    const std::vector<unsigned char> first = pour();
    ASSERT_FALSE(first.empty());
    NextRandomDraw();
    EXPECT_EQ(pour(), first);
}

// Restart puts the built-in objects back as set up: the same inputs pour the same particles.
TEST(WaterSceneTest, RestartThenTheSameInputsPourTheSameParticles) {
    WaterDemo demo;
    demo.SetupSceneWithoutTimer();
    // Works on the shared demo from whatever state it is in, so a second run matches the first
    // only if Restart put back everything that influences a step.
    const auto pour = [&demo] {
        std::vector<unsigned char> seen;
        for (int tick = 0; tick < 60; ++tick) {
            demo.absorb1.SetPosition(Vector2(40.0f + tick, 60.0f));
            demo.water.SetPosition(Vector2(45.0f + tick, 70.0f));
            // Emits on ticks 0, 3, ... 57, which is 20 calls in the 60 ticks.
            if (tick % 3 == 0) {
                demo.water.Emit();
            }
            // Flipped once per run, so the run ends with the opposite of its starting value and
            // Restart has something to undo.
            if (tick == 20) {
                demo.water.Blend() = !demo.water.Blend();
            }
            demo.water.Step();
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(demo.water.Particles());
        seen.assign(bytes, bytes + sizeof(Particle) * demo.water.ParticleCount());
        // The flag travels as one extra last byte, so comparing two runs compares the blend
        // setting too. It also means the result is never empty, hence the separate particle count
        // check below.
        seen.push_back(demo.water.Blend() ? 1 : 0);
        return seen;
    };
    const std::vector<unsigned char> first = pour();
    ASSERT_GT(demo.water.ParticleCount(), 0);
    demo.Restart();
    EXPECT_EQ(demo.water.ParticleCount(), 0);
    EXPECT_FALSE(demo.water.Blend());
    EXPECT_EQ(demo.water.Position().x, 50.0f);
    EXPECT_EQ(demo.absorb1.Position().x, 200.0f);
    EXPECT_EQ(demo.pfr.Phase(), 0);
    // With the source back at its default state, the second run repeats the same draws from the
    // beginning.
    EXPECT_EQ(demo.random.State(), RandomSource::kDefaultState);
    EXPECT_EQ(pour(), first);
}

TEST(WaterSceneTest, SetupRegistersEightWarpsInOrder) {
    WaterDemo demo;
    demo.SetupSceneWithoutTimer();
    const SpotEmitter& water = demo.water;
    const char* expected[] = {"Absorb1",       "Gravity", "PFA",   "PFR",
                              "AirResistance", "Wall1",   "Wall2", "Wall3"};
    ASSERT_EQ(water.WarpCount(), 8);
    EXPECT_EQ(water.WarpCapacity(), 9);
    // Slots 0 to 4 hold the ordinary warps and slots 5 to 7 the three walls; the collision warps
    // form one block at the end.
    EXPECT_EQ(water.FirstCollisionWarp(), 5);
    for (std::int32_t slot = 0; slot < 8; ++slot) {
        ASSERT_NE(water.WarpAt(slot), nullptr) << "slot " << slot;
        EXPECT_STREQ(water.WarpAt(slot)->Name(), expected[slot]) << "slot " << slot;
        EXPECT_EQ(water.WarpAt(slot)->IsCollisionWarp(), slot >= 5) << "slot " << slot;
    }
    // Slot 8 is within the capacity of 9 but past the 8 registered warps, so the count is the
    // bound that matters.
    EXPECT_THROW(water.WarpAt(8), std::out_of_range);
    // These three exist as named members of the demo, yet none is among the eight warps registered
    // with the emitter.
    EXPECT_STREQ(demo.wall4.Name(), "Wall4");
    EXPECT_STREQ(demo.repelIP.Name(), "Repel_IP");
    EXPECT_STREQ(demo.attrtIP.Name(), "Attrt_IP");
}

TEST(WaterSceneTest, SetupMakesTheEmitterAndAttractorSettings) {
    WaterDemo demo;
    demo.SetupSceneWithoutTimer();
    EXPECT_EQ(demo.FrameGate.Interval(), 60u);
    EXPECT_EQ(demo.water.Lifetime(), 99999);
    EXPECT_EQ(demo.water.EmitCount(), 1);
    EXPECT_EQ(demo.water.SpeedSpread(), 0.003f);
    EXPECT_EQ(demo.water.AngleMax(), 6.283185958862305f);
    EXPECT_EQ(demo.water.Position().x, 50.0f);
    EXPECT_EQ(demo.water.Position().y, 75.0f);
    EXPECT_EQ(demo.water.StartColor(), (RgbColor{0, 250, 250}));
    EXPECT_EQ(demo.water.EndColor(), (RgbColor{0, 150, 250}));
    EXPECT_EQ(demo.attrtIP.MaxRange(), 10.0f);
    EXPECT_EQ(demo.repelIP.MaxRange(), 8.0f);
    EXPECT_EQ(demo.pfr.Stride(), 1);
    EXPECT_EQ(demo.pfa.Stride(), 1);
}

// A lone particle, far from the repulsor, moving straight up or down through one edge of the
// cup: only the sides and the bottom deflect, the open rim lets it pass.
TEST(WaterSceneTest, OnlyTheSidesAndBottomOfTheCupDeflect) {
    struct Case {
        const char* what;
        float x, y, velocityY;
        bool deflected;
    };
    // Y grows downwards. At 5 units a tick the first particle would go from 148 to about 153,
    // across the bottom at 150; the second goes from 52 to about 47, across the rim at 50.
    const Case cases[] = {
        {"down through the bottom", 50.0f, 148.0f, 5.0f, true},
        {"up through the open rim", 50.0f, 52.0f, -5.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WaterDemo demo;
        demo.SetupSceneWithoutTimer();
        demo.absorb1.PositionX() = 1000.0f;  // out of the way
        demo.water.PositionX() = c.x;
        demo.water.PositionY() = c.y;
        demo.water.SpeedSpread() = 0.0f;
        ASSERT_TRUE(demo.water.Emit());
        Particle& particle = demo.water.Particles()[0];
        // Set after Emit, replacing the velocity that the emitter gave the particle.
        particle.velocity = Vector2(0.0f, c.velocityY);
        demo.SimulationTick();
        // The other registered warps act in the same tick, so the checks compare signs and sides
        // rather than exact values. Both cases expect a negative velocity: the first started at +5
        // and must have turned round, the second started at -5 and must have kept its direction.
        if (c.deflected) {
            EXPECT_LT(particle.velocity.y, 0.0f) << "bounced back up";
            EXPECT_LT(particle.position.y, 150.0f);
        } else {
            EXPECT_LT(particle.velocity.y, 0.0f) << "still rising";
            EXPECT_LT(particle.position.y, 50.0f) << "passed the rim";
        }
    }
}

}  // namespace
}  // namespace nimbrel
