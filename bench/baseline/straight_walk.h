#pragma once

#include <cstdint>

#include <nimbrel/engine/particle.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>
#include "demo/water_scene.h"

namespace nimbrel::bench {

// The baseline that the engine's walks are measured against: the same rules written the
// straightforward way, as plain loops over the pool with every warp's settings read once per
// step, no virtual calls, no index and no batching. Built with the engine's flags, it gives the
// same particles bit for bit as the engine's walk over every particle (a test checks it) for
// pools of finite values; which NaN a sum keeps is not its concern.

// The settings of a point attractor, as values.
struct StraightAttractor {
    float x;
    float y;
    float strength;
    std::int32_t exponent;
    float maxRange;
    float minRange;

    static StraightAttractor Of(const SW_PointAttractor& attractor);
};

// Adds the change that an attractor at (a.x, a.y) makes to the velocity of particle.
void StraightAttract(Particle& particle, const StraightAttractor& a);

// The walk of one particle-to-particle force with stride 1 and phase 0: the attractor on every
// other live particle of the pool in ascending order, the earlier ones already moved this step.
void StraightPairForce(Particle& particle, const Particle* pool, std::int32_t count,
                       StraightAttractor a);

// One step of a pool under the two particle forces alone, "PFA" then "PFR", with stride 1, no
// retirement and nothing else: the work of the pair-force benchmarks.
void StraightPairForcesStep(Particle* pool, std::int32_t count, const SW_PointAttractor& attract,
                            const SW_PointAttractor& repel);

// One step of the "Water" scene of demo's warps over demo.water's pool, as the scene registers
// them (strides 1), with the pair forces walking every particle.
void StraightWaterStep(WaterDemo& demo);

}  // namespace nimbrel::bench
