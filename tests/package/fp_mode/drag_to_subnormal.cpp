// Particles slowed by a drag of 0.9 a step: after about 830 steps their speeds are subnormal,
// where a flush-to-zero mode would make them 0. Prints the caller's floating-point mode before
// and after stepping, then every particle's bits, for another build's output to be compared.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_speed_multiplier.h>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
// Flush-to-zero (bit 15) and denormals-are-zero (bit 6) of MXCSR.
static unsigned FlushBits() {
    return _mm_getcsr() & 0x8040u;
}
#elif defined(__aarch64__)
// Flush-to-zero (bit 24) of FPCR.
static unsigned FlushBits() {
    std::uint64_t fpcr = 0;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    return static_cast<unsigned>(fpcr & (1u << 24));
}
#else
static unsigned FlushBits() {
    return 0;
}
#endif

// The float's bits: converting it to double for printing would itself flush a subnormal to 0
// in this program's -ffast-math build.
static std::uint32_t Bits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

int main() {
    std::printf("caller flush bits before: %#x\n", FlushBits());

    nimbrel::SpotEmitter source("Source", 64, 1);
    source.Lifetime() = 5000;
    source.Speed() = 1.5f;
    source.SpeedSpread() = 1.0f;
    source.EmitCount() = 8;
    source.PositionX() = 100.0f;
    source.PositionY() = 100.0f;
    nimbrel::SW_SpeedMultiplier drag("Drag", 0.9f);
    source.AddWarp(&drag);

    for (int step = 0; step < 900; ++step) {
        if (step % 100 == 0) {
            source.Emit();
        }
        source.Step();
    }
    std::printf("caller flush bits after: %#x\n", FlushBits());

    std::printf("particles %d\n", source.ParticleCount());
    for (std::int32_t i = 0; i < source.ParticleCount(); ++i) {
        const nimbrel::Particle& p = source.Particles()[i];
        std::printf("%d %08x %08x %08x %08x %d\n", i, Bits(p.position.x), Bits(p.position.y),
                    Bits(p.velocity.x), Bits(p.velocity.y), p.age);
    }
    return 0;
}
