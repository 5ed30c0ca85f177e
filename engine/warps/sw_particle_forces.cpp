#include <nimbrel/engine/warps/sw_particle_forces.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include <nimbrel/engine/detail/attractor_rule.h>
#include <nimbrel/engine/detail/candidate_filter.h>
#include <nimbrel/engine/detail/emitter_access.h>
#include <nimbrel/engine/detail/neighbour_index.h>
#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>

namespace nimbrel {

namespace {

// Below this many sources a walk over them is as quick as asking the index.
constexpr std::int64_t kFewSources = 16;
// Sources the walk gathers before it hands them to the attractor's rule at once.
constexpr std::int32_t kWalkChunk = 64;

}  // namespace

SW_ParticleForces::SW_ParticleForces(const char* name, Emitter& emitter,
                                     SW_PointAttractor& attractor)
    : SpaceWarp(name, WarpKind::Force), emitter(emitter), attractor(attractor) {
    DeclareReach(Reach::OtherPositions);
}

const SpaceWarp* SW_ParticleForces::DrivenWarp() const {
    return &attractor;
}

WarpResult SW_ParticleForces::Apply(Particle& particle) {
    const std::int32_t step = stride < 1 ? 1 : stride;
    const AttractorSettings settings = attractor.Settings();
    if (!ApplyIndexed(particle, step, settings)) {
        ApplyPlain(particle, step, settings);
    }
    LeaveAttractorOnLastSource(particle, step);
    // A stride lowered below the phase restarts the rotation instead of stalling it.
    ++phase;
    if (phase >= step) {
        phase = 0;
    }
    return WarpResult::Applied;
}

void SW_ParticleForces::ApplyPlain(Particle& particle, std::int32_t step,
                                   const AttractorSettings& settings) const {
    // Nothing but the particle's velocity changes during the walk, so its sources can be
    // gathered and their contributions added in their order a chunk at a time. A source the
    // attractor's maximum range leaves alone adds nothing: the index's filter, which passes
    // every source within range, leaves out most of the others before they are measured.
    const bool limited = settings.maxRange >= 0.0f && !std::isinf(settings.maxRange);
    const float threshold = limited ? detail::ThresholdFor(static_cast<double>(settings.maxRange))
                                    : std::numeric_limits<float>::infinity();
    const detail::Probe probe{particle.position.x, particle.position.y, threshold, 0, 0, 1};
    const Particle* particles = emitter.Particles();
    const std::int64_t count = emitter.ParticleCount();
    Vector2 points[kWalkChunk];
    std::int32_t n = 0;
    // 64-bit, so that a huge stride cannot overflow the index.
    for (std::int64_t i = phase; i < count; i += step) {
        const Vector2 position = particles[i].position;
        points[n] = position;
        n += &particles[i] != &particle && detail::Near(probe, position.x, position.y) ? 1 : 0;
        if (n == kWalkChunk) {
            detail::ApplyFromEach(settings, particle, points, n);
            n = 0;
        }
    }
    detail::ApplyFromEach(settings, particle, points, n);
}

bool SW_ParticleForces::ApplyIndexed(Particle& particle, std::int32_t step,
                                     const AttractorSettings& settings) {
    detail::NeighbourIndex* index = detail::EmitterAccess::ActiveNeighbourIndex(emitter);
    if (index == nullptr) {
        return false;
    }
    // Without a finite maximum every source may act.
    if (!(settings.maxRange >= 0.0f) || std::isinf(settings.maxRange)) {
        return false;
    }
    const std::int32_t count = emitter.ParticleCount();
    const std::int64_t span = count - static_cast<std::int64_t>(phase);
    // span / step <= kFewSources, without the division.
    if (span < (kFewSources + 1) * step) {
        return false;
    }
    // The index leaves out the particle itself by its slot, which the step knows; a particle
    // the step is not processing (a warp applying this one to another record) takes the walk.
    const std::int32_t self = detail::EmitterAccess::ProcessingSlot(emitter);
    const Particle* particles = emitter.Particles();
    if (self < 0 || self >= count || &particles[self] != &particle) {
        return false;
    }
    const detail::NeighbourIndex::Query query{particle.position, settings.maxRange, phase, step,
                                              self};
    return index->ForEachCandidate(
        particles, count, query,
        [&](const std::uint32_t*, const Vector2*, const detail::PairGeometry& pairs,
            std::int32_t n) { detail::ApplyMeasured(settings, particle, pairs, n); });
}

void SW_ParticleForces::LeaveAttractorOnLastSource(const Particle& particle, std::int32_t step) {
    // The walk places the attractor on every source, in range or not, and leaves it on the last
    // one other than the particle; on none, where it was.
    const std::int64_t count = emitter.ParticleCount();
    if (phase >= count) {
        return;
    }
    // A walk over every source takes no division (it costs as much as the rest of a sparse
    // query).
    std::int64_t last = count - 1;
    if (step != 1) {
        last = phase + (count - 1 - phase) / step * step;
    }
    const Particle* particles = emitter.Particles();
    if (&particles[last] == &particle) {
        last -= step;
    }
    if (last < phase) {
        return;
    }
    attractor.SetPosition(particles[last].position);
}

void SW_ParticleForces::RestorePhase(std::int32_t savedPhase) {
    // A phase at the largest integer would overflow on the next application.
    if (!CanRestorePhase(savedPhase)) {
        throw std::invalid_argument("nimbrel::SW_ParticleForces: a phase outside 0 to the stride");
    }
    phase = savedPhase;
}

}  // namespace nimbrel
