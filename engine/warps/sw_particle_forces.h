#pragma once

#include <cstdint>

#include <nimbrel/engine/space_warp.h>

namespace nimbrel {

class Emitter;
class SW_PointAttractor;
struct AttractorSettings;

// A force warp that makes the particles of one emitter act on each other: applied to a particle,
// it places its attractor on every stride-th other live particle of the emitter in turn, in
// ascending index order, and applies the attractor to the particle. The first source index
// (the phase) rotates by one per application. Always returns Applied.
// The emitter and the attractor are not owned and must outlive the warp's last application;
// the attractor is its working object and ends on the last source visited. The force is the
// point attractor's rule from its settings (SW_PointAttractor::Settings), read once per
// application; the attractor is moved once, to where that walk leaves it.
// While its emitter steps with NeighbourSearch::Indexed, it asks the emitter's neighbour index
// for the sources within the attractor's maximum range instead of walking every particle; the
// result is the same, bit for bit.
class SW_ParticleForces final : public SpaceWarp {
  public:
    SW_ParticleForces(const char* name, Emitter& emitter, SW_PointAttractor& attractor);
    ~SW_ParticleForces() = default;

    WarpResult Apply(Particle& particle) override;
    // The attractor, which Apply moves.
    const SpaceWarp* DrivenWarp() const override;

    // Every stride-th live particle is a source in one application; below 1 counts as 1.
    std::int32_t& Stride() { return stride; }
    std::int32_t Stride() const { return stride; }
    // Index of the first source of the next application, from 0 to the stride minus 1.
    std::int32_t Phase() const { return phase; }
    // Sets it (0 starts the rotation over, as built): 0 to the stride minus 1, the phases a saved
    // state can hold; throws std::invalid_argument otherwise, as RestorePhase does.
    void SetPhase(std::int32_t value) { RestorePhase(value); }
    // Puts the rotation where a saved state had it. Throws std::invalid_argument unless the
    // phase is 0 to the stride minus 1 (below 1 counting as 1), as Apply leaves it.
    void RestorePhase(std::int32_t savedPhase);
    bool CanRestorePhase(std::int32_t savedPhase) const {
        return savedPhase >= 0 && savedPhase < (stride < 1 ? 1 : stride);
    }
    // The emitter whose particles are the sources.
    const Emitter& SourceEmitter() const { return emitter; }

  private:
    // The walk over every step-th live particle from the phase on.
    void ApplyPlain(Particle& particle, std::int32_t step, const AttractorSettings& settings) const;
    // The same contributions, from the emitter's neighbour index; false, having done nothing,
    // when the index cannot answer.
    bool ApplyIndexed(Particle& particle, std::int32_t step, const AttractorSettings& settings);
    // Where the walk leaves the attractor: the one place that moves it.
    void LeaveAttractorOnLastSource(const Particle& particle, std::int32_t step);

    Emitter& emitter;
    SW_PointAttractor& attractor;
    std::int32_t stride = 1;
    std::int32_t phase = 0;
};

}  // namespace nimbrel
