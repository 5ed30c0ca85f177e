#pragma once

#include <cstdint>
#include <memory>

#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>
#include "bench/index/pool_snapshot.h"

namespace nimbrel::bench {

// Pixels squared per particle.
constexpr double kDenseArea = 6.0;
constexpr double kSparseArea = 400.0;

// How slot order relates to position. Emission leaves neighbours in space close in slot order
// (a stream is emitted along its path, a pile is poured layer by layer); retirement by
// swap-with-last scatters them over time. Shuffled is the worst case for memory access.
enum class SlotOrder { Ordered, Shuffled };

// The demo's two particle forces, "PFA" and "PFR", alone on an emitter of count particles spread
// evenly over a square at one particle per areaPerParticle square pixels, at rest. The same
// arguments give the same scene.
class PairForceScene {
  public:
    PairForceScene(std::int32_t count, double areaPerParticle, SlotOrder order);

    SpotEmitter emitter;
    SW_PointAttractor repel;
    SW_PointAttractor attract;
    SW_ParticleForces pfa;
    SW_ParticleForces pfr;
    // The pool as built, to put back before every step that is measured.
    std::unique_ptr<PoolSnapshot> snapshot;
};

}  // namespace nimbrel::bench
