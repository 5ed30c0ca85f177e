// Stepping and emitting give the same particles, bit for bit, whatever floating-point mode the
// caller left on its thread, and hand the caller its mode back.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <vector>

#include <nimbrel/engine/ring_emitter.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_deflector_line.h>
#include <nimbrel/engine/warps/sw_field.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>
#include <nimbrel/engine/warps/sw_speed_multiplier.h>
#include <nimbrel/engine/warps/sw_turbulence.h>
#include <nimbrel/engine/warps/sw_vortex.h>
#include "tests/engine/test_support.h"

#if defined(__x86_64__) || defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace nimbrel {
namespace {

// The thread's control register without its sticky flags (0 where the machine has none).
std::uint64_t ReadMode() {
#if defined(__x86_64__) || defined(__SSE__)
    return _mm_getcsr() & ~0x3Fu;
#elif defined(__aarch64__)
    std::uint64_t mode = 0;
    __asm__ volatile("mrs %0, fpcr" : "=r"(mode));
    return mode;
#else
    return 0;
#endif
}

// Flush-to-zero as a program linked with -ffast-math gets it at start-up; false where this
// machine has no such mode.
bool SetFlushToZero() {
#if defined(__x86_64__) || defined(__SSE__)
    _mm_setcsr(_mm_getcsr() | 0x8040u);  // flush-to-zero and denormals-are-zero
    return true;
#elif defined(__aarch64__)
    const std::uint64_t mode = ReadMode() | (std::uint64_t{1} << 24);
    __asm__ volatile("msr fpcr, %0" : : "r"(mode));
    return true;
#else
    return false;
#endif
}

struct Outcome {
    std::vector<std::uint32_t> bits;  // every live particle's position and velocity
    std::uint64_t modeBefore = 0;
    std::uint64_t modeAfter = 0;
};

// Bursts against a floor and into an attractor's reach, with a drag of 0.9 that takes the speeds
// of the particles that come to rest outside its reach well into subnormal values.
Outcome Play(int rounding, bool flushToZero) {
    return test::OnFreshThread([&] {
        Outcome outcome;
        std::fesetround(rounding);
        if (flushToZero && !SetFlushToZero()) {
            return outcome;
        }
        outcome.modeBefore = ReadMode();
        SpotEmitter source("Source", 200, 4);
        source.Lifetime() = 3000;
        source.Speed() = 1.3f;
        source.SpeedSpread() = 0.7f;
        source.EmitCount() = 10;
        source.PositionX() = 40.0f;
        source.PositionY() = 30.0f;
        SW_Field wind("Wind", 0.0f, 0.0f);
        SW_PointAttractor pull("Pull", 50.0f, 30.0f, 0.37f, 2);
        pull.MaxRange() = 6.0f;
        SW_SpeedMultiplier drag("Drag", 0.9f);
        SW_DeflectorLine floor("Floor", 0.0f, 36.0f, 120.0f, 40.0f, 0.7f);
        source.AddWarp(&wind);
        source.AddWarp(&pull);
        source.AddWarp(&drag);
        source.AddWarp(&floor);
        // A ring through a vortex and turbulence: the shaped emission and the newer warps.
        RingEmitter ring("Ring", 100, 2);
        ring.Lifetime() = 400;
        ring.Speed() = 0.5f;
        ring.EmitCount() = 5;
        ring.PositionX() = 80.0f;
        ring.PositionY() = 60.0f;
        ring.InnerRadius() = 2.0f;
        ring.OuterRadius() = 9.0f;
        ring.SetDirection(EmissionDirection::Outward);
        SW_Vortex swirl("Swirl", 80.0f, 60.0f, 0.21f, 1);
        SW_Turbulence noise("Noise", 0.05f, 7.0f, 1234u);
        ring.AddWarp(&swirl);
        ring.AddWarp(&noise);
        for (int step = 0; step < 1000; ++step) {
            if (step % 50 == 0) {
                source.Emit();
                ring.Emit();
            }
            source.Step();
            ring.Step();
        }
        outcome.modeAfter = ReadMode();
        std::fesetround(FE_TONEAREST);
        for (const Emitter* emitter :
             {static_cast<const Emitter*>(&source), static_cast<const Emitter*>(&ring)}) {
            for (std::int32_t i = 0; i < emitter->ParticleCount(); ++i) {
                const Particle& p = emitter->Particles()[i];
                for (const float value : {p.position.x, p.position.y, p.velocity.x, p.velocity.y}) {
                    outcome.bits.push_back(test::Bits(value));
                }
            }
        }
        return outcome;
    });
}

TEST(FloatModeTest, ParticlesDoNotDependOnTheCallersMode) {
    const Outcome plain = Play(FE_TONEAREST, false);
    ASSERT_FALSE(plain.bits.empty());
    int subnormals = 0;
    for (const std::uint32_t bits : plain.bits) {
        subnormals += (bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0 ? 1 : 0;
    }
    EXPECT_GT(subnormals, 0) << "the scene must reach subnormal values to test flush-to-zero";

    struct Mode {
        const char* name;
        int rounding;
        bool flushToZero;
    };
    for (const Mode mode :
         {Mode{"flush-to-zero", FE_TONEAREST, true}, Mode{"toward zero", FE_TOWARDZERO, false},
          Mode{"upward", FE_UPWARD, false}, Mode{"downward, flush-to-zero", FE_DOWNWARD, true}}) {
        SCOPED_TRACE(mode.name);
        const Outcome outcome = Play(mode.rounding, mode.flushToZero);
        if (outcome.bits.empty() && mode.flushToZero) {
            continue;  // no flush-to-zero mode on this machine
        }
        EXPECT_EQ(outcome.bits, plain.bits);
        EXPECT_EQ(outcome.modeAfter, outcome.modeBefore) << "the caller's mode was not restored";
    }
}

}  // namespace
}  // namespace nimbrel
