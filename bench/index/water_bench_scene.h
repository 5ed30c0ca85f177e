#pragma once

#include <cstdint>
#include <vector>

#include "engine/particle.h"
#include "engine/spot_emitter.h"
#include "engine/warps/sw_deflector_line.h"
#include "engine/warps/sw_field.h"
#include "engine/warps/sw_particle_forces.h"
#include "engine/warps/sw_point_attractor.h"
#include "engine/warps/sw_speed_multiplier.h"

namespace nimbrel::bench {

// The demo's "Water" scene with its exact settings, built from the engine classes, and driven as
// the runner drives it: a frame moves the repulsor to the mouse and the emitter 5 pixels below it.
class WaterBenchScene {
public:
    WaterBenchScene();
    WaterBenchScene(const WaterBenchScene&) = delete;
    WaterBenchScene& operator=(const WaterBenchScene&) = delete;

    void MoveMouse(float x, float y);
    SpotEmitter& Water() { return water; }

private:
    SpotEmitter water;
    SW_PointAttractor absorb1;
    SW_PointAttractor repelIP;
    SW_PointAttractor attrtIP;
    SW_Field gravity;
    SW_SpeedMultiplier airResistance;
    SW_ParticleForces pfr;
    SW_ParticleForces pfa;
    SW_Deflector_Line wall1;
    SW_Deflector_Line wall2;
    SW_Deflector_Line wall3;
};

// A copy of an emitter's live particles, put back before every timed step so that every
// iteration, and both neighbour searches, step the same state.
class PoolSnapshot {
public:
    explicit PoolSnapshot(const Emitter& emitter);
    void Restore(Emitter& emitter) const;

private:
    std::vector<Particle> particles;
};

}  // namespace nimbrel::bench
