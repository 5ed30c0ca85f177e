// A NaN the engine makes from numbers that are not NaN has one bit pattern, 0xFFC00000, on every
// machine: dumps and hashes of overflowing particles agree between x86, aarch64 and
// WebAssembly. This test also runs against the engine in plain C++, where the rule is written
// out rather than left to x86's hardware.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include <nimbrel/engine/detail/made_nan.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_drag.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>

namespace nimbrel {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

std::uint32_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

TEST(MadeNaN, TheWrittenOutRuleGivesOnePatternOnlyToMadeNaNs) {
    const float negativeQuiet = std::bit_cast<float>(0xFFC00000u);
    const float positiveQuiet = std::bit_cast<float>(0x7FC00000u);
    const float payload = std::bit_cast<float>(0x7FC01234u);
    struct Case {
        float result;
        bool ordered;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {.result = positiveQuiet, .ordered = true, .expected = 0xFFC00000u},
        {.result = negativeQuiet, .ordered = true, .expected = 0xFFC00000u},
        // Carried from a NaN operand: left as it is.
        {.result = payload, .ordered = false, .expected = 0x7FC01234u},
        {.result = positiveQuiet, .ordered = false, .expected = 0x7FC00000u},
        {.result = -0.0f, .ordered = true, .expected = 0x80000000u},
        {.result = kInf, .ordered = true, .expected = 0x7F800000u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, Bits(detail::MadeNaNWrittenOut(c.result, c.ordered)))
            << std::hex << Bits(c.result);
    }
}

// Where the step can make a NaN: a scene of overflowing particles, stepped a few times; every
// NaN in the pool afterwards must be the engine's.
struct Scene {
    const char* what;
    std::function<void(SpotEmitter&)> play;
};

void ExpectOnlyMadeNaNs(const SpotEmitter& emitter, const char* what) {
    std::int32_t nans = 0;
    for (std::int32_t i = 0; i < emitter.ParticleCount(); ++i) {
        const Particle& p = emitter.Particles()[i];
        for (const float v : {p.position.x, p.position.y, p.velocity.x, p.velocity.y}) {
            if (v != v) {
                ++nans;
                EXPECT_EQ(detail::kMadeNaN, Bits(v)) << what << ", particle " << i;
            }
        }
    }
    EXPECT_GT(nans, 0) << what << ": no NaN was made, the case proves nothing";
}

void Add(SpotEmitter& emitter, Vector2 position, Vector2 velocity) {
    emitter.EmitCount() = 1;
    ASSERT_TRUE(emitter.Emit());
    Particle& p = emitter.Particles()[emitter.ParticleCount() - 1];
    p.position = position;
    p.velocity = velocity;
}

TEST(MadeNaN, OverflowingParticlesCarryTheEnginesNaN) {
    const Scene scenes[] = {
        {.what = "an attractor on a particle gone to infinity (inf / inf in its measure)",
         .play =
             [](SpotEmitter& emitter) {
                 SW_PointAttractor attractor("a", 0.0f, 0.0f, 1.0f, 2);
                 emitter.AddWarp(&attractor);
                 for (int k = 0; k < 8; ++k) {
                     Add(emitter, Vector2(3e38f, -3e38f + k), Vector2(3e38f, -3e38f));
                 }
                 for (int step = 0; step < 3; ++step) {
                     emitter.Step();
                 }
             }},
        {.what = "particles attracting each other, gone to infinity",
         .play =
             [](SpotEmitter& emitter) {
                 SW_PointAttractor attractor("a", 0.0f, 0.0f, 1.0f, 1);
                 attractor.MaxRange() = 1e38f;
                 SW_ParticleForces forces("pf", emitter, attractor);
                 emitter.AddWarp(&forces);
                 for (int k = 0; k < 40; ++k) {
                     Add(emitter, Vector2(3e38f, 1.0f * k), Vector2(3e38f, 0.5f));
                 }
                 Add(emitter, Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f));
                 for (int step = 0; step < 3; ++step) {
                     emitter.Step();
                 }
             }},
        {.what = "a movement of inf + -inf",
         .play =
             [](SpotEmitter& emitter) {
                 Add(emitter, Vector2(kInf, 1.0f), Vector2(-kInf, 1.0f));
                 emitter.Step();
             }},
        {.what = "drag of coefficient 0 on an infinite velocity",
         .play =
             [](SpotEmitter& emitter) {
                 SW_Drag drag("d", 0.0f);
                 emitter.AddWarp(&drag);
                 Add(emitter, Vector2(0.0f, 0.0f), Vector2(kInf, 1.0f));
                 emitter.Step();
             }},
    };
    for (const Scene& scene : scenes) {
        SpotEmitter emitter("e", 64, 2);
        emitter.Lifetime() = 100;
        scene.play(emitter);
        ExpectOnlyMadeNaNs(emitter, scene.what);
    }
}

}  // namespace
}  // namespace nimbrel
