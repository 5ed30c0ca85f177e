#pragma once

#include <memory>
#include <vector>

#include <nimbrel/engine/particle.h>
#include <nimbrel/engine/spot_emitter.h>

namespace nimbrel {

// An emitter whose live particles are exactly the given records, in that order. Final, so that
// it can be held by a unique_ptr without a virtual destructor.
class FixtureEmitter final : public SpotEmitter {
  public:
    explicit FixtureEmitter(const std::vector<Particle>& records)
        : SpotEmitter("fixture", static_cast<std::int32_t>(records.size()), 0) {
        EmitCount() = static_cast<std::int32_t>(records.size());
        Emit();
        for (std::size_t i = 0; i < records.size(); ++i) {
            Particles()[i] = records[i];
        }
    }
};

inline std::unique_ptr<FixtureEmitter> EmitterWith(const std::vector<Particle>& particles) {
    return std::make_unique<FixtureEmitter>(particles);
}

inline Particle ParticleAt(float x, float y, std::int32_t age = 0, Vector2 velocity = {}) {
    Particle particle;
    particle.position = Vector2(x, y);
    particle.velocity = velocity;
    particle.age = age;
    return particle;
}

}  // namespace nimbrel
