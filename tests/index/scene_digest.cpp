// Prints, step by step, a digest of every particle's bits in scenes that reach every path of the
// particle forces: dense and sparse pools, indexed and plain, strides, a band, a steep falloff,
// and NaN, infinite and huge positions and velocities with various payloads. Built against the
// engine as it is and against the engine built with plain C++ only; the two outputs must match.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <deque>

#include <nimbrel/engine/neighbour_search.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_deflector_line.h>
#include <nimbrel/engine/warps/sw_field.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>
#include <nimbrel/engine/warps/sw_speed_multiplier.h>

namespace {

using namespace nimbrel;

// The scene's own random source, so that the digest does not depend on the engine's draws.
struct Random {
    std::uint64_t state;
    std::uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    float Uniform(float low, float high) {
        return low + (high - low) * static_cast<float>(Next() % 65536) / 65536.0f;
    }
};

std::uint64_t Digest(const Emitter& emitter) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const auto mix = [&](std::uint32_t word) { hash = (hash ^ word) * 0x100000001b3ull; };
    for (std::int32_t k = 0; k < emitter.ParticleCount(); ++k) {
        const Particle& p = emitter.Particles()[k];
        mix(std::bit_cast<std::uint32_t>(p.position.x));
        mix(std::bit_cast<std::uint32_t>(p.position.y));
        mix(std::bit_cast<std::uint32_t>(p.velocity.x));
        mix(std::bit_cast<std::uint32_t>(p.velocity.y));
        mix(static_cast<std::uint32_t>(p.age));
    }
    return hash;
}

void Play(const char* name, bool dense, NeighbourSearch search) {
    SpotEmitter emitter("Digest", 400, 12);
    emitter.SetNeighbourSearch(search);
    emitter.Lifetime() = 150;
    SW_Field gravity("Gravity", 0.0f, dense ? 0.2f : 0.05f);
    SW_SpeedMultiplier air("AirResistance", 0.98f);
    std::deque<SW_PointAttractor> attractors;
    std::deque<SW_ParticleForces> forces;
    const auto pair = [&](float strength, std::int32_t exponent, float maxRange, float minRange,
                          std::int32_t stride) {
        SW_PointAttractor& a = attractors.emplace_back("Pair", 0.0f, 0.0f, strength, exponent);
        a.MaxRange() = maxRange;
        a.MinRange() = minRange;
        SW_ParticleForces& f = forces.emplace_back("Forces", emitter, a);
        f.Stride() = stride;
        emitter.AddWarp(&f);
    };
    emitter.AddWarp(&gravity);
    pair(0.003f, 1, 10.0f, -1.0f, 1);
    pair(-0.03f, 2, 8.0f, -1.0f, 1);
    pair(0.01f, 40, 30.0f, 2.0f, 3);
    emitter.AddWarp(&air);
    SW_DeflectorLine floor("Floor", 0.0f, 150.0f, 100.0f, 150.0f, 0.6f);
    emitter.AddWarp(&floor);

    Random random{dense ? 1u : 2u};
    const float odd[] = {std::bit_cast<float>(0x7fc00001u),
                         std::bit_cast<float>(0xffc00002u),
                         std::bit_cast<float>(0x7f800000u),
                         std::bit_cast<float>(0xff800000u),
                         3e38f,
                         -1e30f};
    for (std::int32_t step = 0; step < 120; ++step) {
        for (std::int32_t n = 0; n < 3; ++n) {
            emitter.PositionX() =
                dense ? random.Uniform(30.0f, 70.0f) : random.Uniform(-300.0f, 300.0f);
            emitter.PositionY() =
                dense ? random.Uniform(100.0f, 148.0f) : random.Uniform(-300.0f, 300.0f);
            emitter.Emit();
        }
        if (step % 7 == 3 && emitter.ParticleCount() > 0) {
            Particle& p = emitter.Particles()[random.Next() % emitter.ParticleCount()];
            const float value = odd[random.Next() % std::size(odd)];
            (random.Next() % 2 == 0 ? p.position.x : p.velocity.y) = value;
        }
        emitter.Step();
        std::printf("%s step %d: %d particles, %016llx\n", name, step, emitter.ParticleCount(),
                    static_cast<unsigned long long>(Digest(emitter)));
    }
}

}  // namespace

int main() {
    Play("dense indexed", true, NeighbourSearch::Indexed);
    Play("dense plain", true, NeighbourSearch::Plain);
    Play("sparse indexed", false, NeighbourSearch::Indexed);
    Play("sparse plain", false, NeighbourSearch::Plain);
    return 0;
}
