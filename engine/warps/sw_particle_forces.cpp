#include <nimbrel/engine/warps/sw_particle_forces.h>

#include <cmath>
#include <cstdint>
#include <typeinfo>

#include <nimbrel/engine/detail/neighbour_index.h>
#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>

namespace nimbrel {

namespace {

// Below this many sources a walk over them is as quick as asking the index.
constexpr std::int64_t kFewSources = 16;

// The slot of particle in the live range of the pool, or -1 when it is not one of them.
std::int64_t SlotOf(const Particle& particle, const Particle* particles, std::int32_t count) {
    const auto address = reinterpret_cast<std::uintptr_t>(&particle);
    const auto base = reinterpret_cast<std::uintptr_t>(particles);
    if (address < base || (address - base) % sizeof(Particle) != 0) {
        return -1;
    }
    const std::uintptr_t slot = (address - base) / sizeof(Particle);
    return slot < static_cast<std::uintptr_t>(count) ? static_cast<std::int64_t>(slot) : -1;
}

// The last source of the walk first, first + stride, ... below count other than self; -1 for
// none.
std::int64_t LastSource(std::int64_t first, std::int64_t stride, std::int64_t count,
                        std::int64_t self) {
    if (first >= count) {
        return -1;
    }
    // A walk over every source takes no division (it costs as much as the rest of a sparse
    // query). Written as a branch: the compiler makes one division of a choice of the two.
    std::int64_t last = count - 1;
    if (stride != 1) {
        last = first + (count - 1 - first) / stride * stride;
    }
    if (last == self) {
        last -= stride;
    }
    return last >= first ? last : -1;
}

}  // namespace

SW_ParticleForces::SW_ParticleForces(const char* name, Emitter& emitter,
                                     SW_PointAttractor& attractor)
    : SpaceWarp(name, false), emitter(emitter), attractor(attractor) {}

WarpResult SW_ParticleForces::Apply(Particle& particle) {
    const std::int32_t step = stride < 1 ? 1 : stride;
    if (!ApplyIndexed(particle, step)) {
        ApplyPlain(particle, step);
    }
    // A stride lowered below the phase restarts the rotation instead of stalling it.
    ++phase;
    if (phase >= step) {
        phase = 0;
    }
    return WarpResult::Applied;
}

void SW_ParticleForces::ApplyPlain(Particle& particle, std::int32_t step) {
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
}

bool SW_ParticleForces::ApplyIndexed(Particle& particle, std::int32_t step) {
    detail::NeighbourIndex* index = emitter.ActiveNeighbourIndex();
    // The index knows which sources the attractor's own maximum range leaves alone; an
    // attractor of another kind may decide differently.
    if (index == nullptr || typeid(attractor) != typeid(SW_PointAttractor)) {
        return false;
    }
    const float range = attractor.MaxRange();
    // Without a finite maximum every source may act.
    if (!(range >= 0.0f) || std::isinf(range)) {
        return false;
    }
    const std::int32_t count = emitter.ParticleCount();
    const std::int64_t span = count - static_cast<std::int64_t>(phase);
    // span / step <= kFewSources, without the division.
    if (span < (kFewSources + 1) * step) {
        return false;
    }
    const Particle* particles = emitter.Particles();
    const detail::NeighbourIndex::Query query{particle.position, range, phase, step,
                                              SlotOf(particle, particles, count)};
    const bool answered = index->ForEachCandidate(
        particles, count, query,
        [&](const std::uint32_t*, const Vector2*, const detail::PairGeometry& pairs,
            std::int32_t n) { attractor.ApplyMeasured(particle, pairs, n); });
    if (!answered) {
        return false;
    }
    // The walk places the attractor on every source, in range or not, and leaves it on the last.
    const std::int64_t last = LastSource(phase, step, count, query.self);
    if (last >= 0) {
        attractor.PositionX() = particles[last].position.x;
        attractor.PositionY() = particles[last].position.y;
    }
    return true;
}

}  // namespace nimbrel
