/*
 * Builds a water scene whose emitter steps under eight warps, two of which pair particles of that
 * same emitter. MoveMouse shifts the source between steps, while a PoolSnapshot taken from the
 * emitter can rewind its particles as long as the live count has not changed.
 */
#include "bench/index/water_bench_scene.h"

#include <algorithm>
#include <stdexcept>

namespace nimbrel::bench {

// Members are built in the header's declaration order, so water, repelIP and attrtIP exist before
// pfr and pfa receive them.
WaterBenchScene::WaterBenchScene()
    : water("Water", 1200, 9),
      absorb1("Absorb1", 200.0f, 100.0f, -1.0f, 4),
      repelIP("Repel_IP", 200.0f, 100.0f, -0.03f, 2),
      attrtIP("Attrt_IP", 200.0f, 100.0f, 0.003f, 1),
      gravity("Gravity", 0.0f, 0.3f),
      airResistance("AirResistance", 0.98f),
      pfr("PFR", water, repelIP),
      pfa("PFA", water, attrtIP),
      wall1("Wall1", 0.0f, 50.0f, 25.0f, 150.0f, 0.6f),
      wall2("Wall2", 25.0f, 150.0f, 75.0f, 150.0f, 0.6f),
      wall3("Wall3", 75.0f, 150.0f, 100.0f, 50.0f, 0.6f) {
    water.PositionX() = 50.0f;
    water.PositionY() = 75.0f;
    water.Speed() = 0.0f;
    water.SpeedSpread() = 0.003f;
    water.EmitCount() = 1;
    water.Lifetime() = 99999;
    water.SetAngleRange(0.0f, 6.283186f);
    water.SetStartColor(0, 250, 250);
    water.SetEndColor(0, 150, 250);
    attrtIP.MaxRange() = 10.0f;
    repelIP.MaxRange() = 8.0f;
    pfr.Stride() = 1;
    pfa.Stride() = 1;
    for (SpaceWarp* warp : std::initializer_list<SpaceWarp*>{
             &absorb1, &gravity, &pfa, &pfr, &airResistance, &wall1, &wall2, &wall3}) {
        water.AddWarp(warp);
    }
}

// A mouse at (50, 30) puts absorb1 there and the emitter at (50, 35); repelIP and attrtIP stay
// put.
void WaterBenchScene::MoveMouse(float x, float y) {
    absorb1.PositionX() = x;
    absorb1.PositionY() = y;
    water.PositionX() = x;
    water.PositionY() = y + 5.0f;
}

PoolSnapshot::PoolSnapshot(const Emitter& emitter)
    : particles(emitter.Particles(), emitter.Particles() + emitter.ParticleCount()) {}

void PoolSnapshot::Restore(Emitter& emitter) const {
    // Checked before copying: 1200 saved particles over 1199 live ones would write past the live
    // range.
    if (emitter.ParticleCount() != static_cast<std::int32_t>(particles.size())) {
        throw std::logic_error("the step changed the live count; the snapshot cannot restore it");
    }
    std::copy(particles.begin(), particles.end(), emitter.Particles());
}

}  // namespace nimbrel::bench
