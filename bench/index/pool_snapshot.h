#pragma once

#include <vector>

#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/particle.h>

namespace nimbrel::bench {

// A copy of an emitter's live particles, put back before every timed step so that every
// iteration, and both neighbour searches, step the same state.
class PoolSnapshot {
  public:
    explicit PoolSnapshot(const Emitter& emitter);
    // The live count must be what it was when the snapshot was taken.
    void Restore(Emitter& emitter) const;

  private:
    std::vector<Particle> particles;
};

}  // namespace nimbrel::bench
