/*
 * Copies an emitter's live particles out and writes them back over the same slots.
 */
#include "bench/index/pool_snapshot.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace nimbrel::bench {

PoolSnapshot::PoolSnapshot(const Emitter& emitter)
    : particles(emitter.Particles(), emitter.Particles() + emitter.ParticleCount()) {}

void PoolSnapshot::Restore(Emitter& emitter) const {
    // Only particles are written back, never the count, so a different count would leave the pool
    // partly restored or overrun.
    if (emitter.ParticleCount() != static_cast<std::int32_t>(particles.size())) {
        throw std::logic_error("the step changed the live count; the snapshot cannot restore it");
    }
    std::copy(particles.begin(), particles.end(), emitter.Particles());
}

}  // namespace nimbrel::bench
