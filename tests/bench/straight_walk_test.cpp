#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <nimbrel/engine/neighbour_search.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>
#include "bench/baseline/straight_walk.h"
#include "demo/water_scene.h"

namespace nimbrel::bench {
namespace {

using History = std::vector<std::vector<Particle>>;

// Plays a pour on a fresh scene, whose own random source starts at its default state, so that
// two plays get the same emissions: a step of the engine's walk over every particle or of the
// baseline after each of `steps` emissions (`emitSteps` of them emitting twice), recording the
// pool after every step.
History Play(bool straight, std::int32_t lifetime, std::int32_t steps, std::int32_t emitSteps) {
    History history;
    [&] {
        WaterDemo demo;
        demo.SetupSceneWithoutTimer();
        demo.water.SetNeighbourSearch(NeighbourSearch::Plain);
        demo.water.Lifetime() = lifetime;
        demo.absorb1.PositionX() = 50.0f;
        demo.absorb1.PositionY() = 30.0f;
        demo.water.PositionX() = 50.0f;
        demo.water.PositionY() = 35.0f;
        for (std::int32_t step = 0; step < steps; ++step) {
            if (step < emitSteps) {
                demo.water.Emit();
                demo.water.Emit();
            }
            if (straight) {
                StraightWaterStep(demo);
            } else {
                demo.water.Step();
            }
            history.emplace_back(demo.water.Particles(),
                                 demo.water.Particles() + demo.water.ParticleCount());
        }
    }();
    return history;
}

// Empty when both pools hold the same particles, bit for bit; else the first difference.
std::string FirstDifference(const std::vector<Particle>& a, const std::vector<Particle>& b) {
    if (a.size() != b.size()) {
        return "counts " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    }
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Particle& p = a[i];
        const Particle& q = b[i];
        if (bits(p.position.x) != bits(q.position.x) || bits(p.position.y) != bits(q.position.y) ||
            bits(p.velocity.x) != bits(q.velocity.x) || bits(p.velocity.y) != bits(q.velocity.y) ||
            p.age != q.age) {
            return "particle " + std::to_string(i);
        }
    }
    return "";
}

void ExpectSameHistories(const History& engine, const History& straight) {
    ASSERT_EQ(engine.size(), straight.size());
    for (std::size_t step = 0; step < engine.size(); ++step) {
        ASSERT_EQ(FirstDifference(engine[step], straight[step]), "") << "after step " << step;
    }
}

// A pour into the cup from just above its rim until it lies on the floor: the repulsor at the
// mouse, gravity, both pair forces, air resistance and the walls' contacts all take part.
TEST(StraightWalk, WaterStepMatchesTheEnginesPlainWalk) {
    const History engine = Play(false, 99999, 160, 60);
    ExpectSameHistories(engine, Play(true, 99999, 160, 60));
    ASSERT_EQ(engine.back().size(), 120u);
    std::int32_t nearFloor = 0;
    for (const Particle& particle : engine.back()) {
        nearFloor += particle.position.y > 140.0f ? 1 : 0;
    }
    EXPECT_GT(nearFloor, 10) << "the pour never reached the cup's floor";
}

// Retirement: the last particle takes the retired one's slot and waits for the next step.
TEST(StraightWalk, WaterStepRetiresAsTheEngineDoes) {
    const History engine = Play(false, 5, 20, 20);
    ExpectSameHistories(engine, Play(true, 5, 20, 20));
    EXPECT_LT(engine.back().size(), 40u) << "nothing retired";
}

// The pair forces alone, on a pool with particles at exact distance 0 and far out of range.
TEST(StraightWalk, PairForcesStepMatchesTheEnginesPlainWalk) {
    SpotEmitter emitter("Pairs", 64, 2);
    SW_PointAttractor repel("Repel_IP", 0.0f, 0.0f, -0.03f, 2);
    SW_PointAttractor attract("Attrt_IP", 0.0f, 0.0f, 0.003f, 1);
    SW_ParticleForces pfa("PFA", emitter, attract);
    SW_ParticleForces pfr("PFR", emitter, repel);
    attract.MaxRange() = 10.0f;
    repel.MaxRange() = 8.0f;
    emitter.AddWarp(&pfa);
    emitter.AddWarp(&pfr);
    emitter.Lifetime() = 1000;
    emitter.EmitCount() = 64;
    emitter.Emit();
    emitter.SetNeighbourSearch(NeighbourSearch::Plain);
    for (std::int32_t i = 0; i < 64; ++i) {
        // Pairs of particles on one spot, on a grid 3 pixels apart with a few far away.
        const float x = static_cast<float>((i / 2) % 8) * 3.0f + (i >= 56 ? 100.0f : 0.0f);
        emitter.Particles()[i].position = Vector2(x, static_cast<float>(i / 16) * 3.0f);
        emitter.Particles()[i].velocity = Vector2(0.0f, 0.0f);
    }
    SpotEmitter copy("Copy", 64, 0);
    copy.EmitCount() = 64;
    copy.Emit();
    for (std::int32_t step = 0; step < 20; ++step) {
        std::copy(emitter.Particles(), emitter.Particles() + 64, copy.Particles());
        emitter.Step();
        StraightPairForcesStep(copy.Particles(), 64, attract, repel);
        ASSERT_EQ(
            FirstDifference(std::vector<Particle>(emitter.Particles(), emitter.Particles() + 64),
                            std::vector<Particle>(copy.Particles(), copy.Particles() + 64)),
            "")
            << "after step " << step;
    }
}

}  // namespace
}  // namespace nimbrel::bench
