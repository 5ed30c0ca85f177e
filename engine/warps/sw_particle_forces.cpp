#include "engine/warps/sw_particle_forces.h"

#include "engine/emitter.h"
#include "engine/warps/sw_point_attractor.h"

namespace nimbrel {

SW_ParticleForces::SW_ParticleForces(const char* name, Emitter& emitter,
                                     SW_PointAttractor& attractor)
    : SpaceWarp(name, false), emitter(emitter), attractor(attractor) {}

WarpResult SW_ParticleForces::Apply(Particle& particle) {
    const std::int32_t step = stride < 1 ? 1 : stride;
    // 64-bit, so that a huge stride cannot overflow the index.
    for (std::int64_t i = phase; i < emitter.ParticleCount(); i += step) {
        const Particle& source = emitter.Particles()[i];
        if (&source == &particle) {
            continue;
        }
        attractor.PositionX() = source.position.x;
        attractor.PositionY() = source.position.y;
        attractor.Apply(particle);
    }
    // A stride lowered below the phase restarts the rotation instead of stalling it.
    ++phase;
    if (phase >= step) {
        phase = 0;
    }
    return WarpResult::Applied;
}

}  // namespace nimbrel
