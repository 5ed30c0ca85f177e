#pragma once

#include <memory>
#include <vector>

#include "engine/particle.h"
#include "engine/spot_emitter.h"

namespace nimbrel {

// An emitter whose live particles are exactly the given records, in that order.
inline std::unique_ptr<SpotEmitter> EmitterWith(const std::vector<Particle>& particles) {
    const auto count = static_cast<std::int32_t>(particles.size());
    auto emitter = std::make_unique<SpotEmitter>("fixture", count, 0);
    emitter->EmitCount() = count;
    emitter->Emit();
    for (std::int32_t i = 0; i < count; ++i) {
        emitter->Particles()[i] = particles[static_cast<std::size_t>(i)];
    }
    return emitter;
}

inline Particle ParticleAt(float x, float y, std::int32_t age = 0, Vector2 velocity = {}) {
    Particle particle;
    particle.position = Vector2(x, y);
    particle.velocity = velocity;
    particle.age = age;
    return particle;
}

}  // namespace nimbrel
