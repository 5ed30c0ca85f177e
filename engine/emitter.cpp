#include <nimbrel/engine/emitter.h>

#include <nimbrel/engine/detail/neighbour_index.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace nimbrel {

namespace {

void RequireNonNegative(std::int32_t capacity, const char* what) {
    if (capacity < 0) {
        throw std::invalid_argument(std::string("nimbrel::Emitter: ") + what + " is negative (" +
                                    std::to_string(capacity) + ")");
    }
}

// Both capacities are checked before anything is allocated.
std::size_t PoolSize(std::int32_t particleCapacity, std::int32_t warpCapacity) {
    RequireNonNegative(particleCapacity, "particleCapacity");
    RequireNonNegative(warpCapacity, "warpCapacity");
    return static_cast<std::size_t>(particleCapacity);
}

}  // namespace

Emitter::Emitter(std::int32_t particleCapacity, std::int32_t warpCapacity)
    : particles(new Particle[PoolSize(particleCapacity, warpCapacity)]()),
      // One slot more than the capacity, all null.
      warps(new SpaceWarp*[static_cast<std::size_t>(warpCapacity) + 1]()),
      warpCapacity(warpCapacity),
      particleCapacity(particleCapacity),
      neighbourIndex(std::make_unique<detail::NeighbourIndex>(particleCapacity)),
      lifetimeOffsets(new std::int32_t[static_cast<std::size_t>(particleCapacity)]()) {}

Emitter::~Emitter() = default;

detail::NeighbourIndex* Emitter::ActiveNeighbourIndex() {
    return neighbourSearch == NeighbourSearch::Indexed && neighbourIndex->Stepping()
               ? neighbourIndex.get()
               : nullptr;
}

std::string Emitter::ValidateNeighbourIndex() const {
    return neighbourIndex->Validate(particles.get(), particleCount);
}

NeighbourIndexCounts Emitter::GetNeighbourIndexCounts() const {
    return {neighbourIndex->BuildCount(), neighbourIndex->AnsweredCount(),
            neighbourIndex->MemoryBytes()};
}

bool Emitter::AddWarp(SpaceWarp* warp) {
    if (warp == nullptr || warpCount == warpCapacity) {
        return false;
    }
    if (warp->IsCollisionWarp()) {
        warps[warpCount++] = warp;
        return true;
    }
    // A force warp takes the slot of the first collision warp, which moves to the end.
    std::int32_t firstCollision = 0;
    while (firstCollision < warpCount && !warps[firstCollision]->IsCollisionWarp()) {
        ++firstCollision;
    }
    warps[warpCount] = warps[firstCollision];
    ++warpCount;
    warps[firstCollision] = warp;
    firstCollisionWarp = 0;
    while (firstCollisionWarp < warpCount && !warps[firstCollisionWarp]->IsCollisionWarp()) {
        ++firstCollisionWarp;
    }
    return true;
}

void Emitter::Restart() {
    // Through RemoveParticle, so that the neighbour index hears of every removal.
    while (particleCount > 0) {
        RemoveParticle(particleCount - 1);
    }
    schedule.Restart();
}

bool Emitter::RemoveWarp(const SpaceWarp* warp) {
    std::int32_t slot = 0;
    while (slot < warpCount && warps[slot] != warp) {
        ++slot;
    }
    if (warp == nullptr || slot == warpCount) {
        return false;
    }
    for (std::int32_t k = slot; k + 1 < warpCount; ++k) {
        warps[k] = warps[k + 1];
    }
    --warpCount;
    warps[warpCount] = nullptr;
    if (slot < firstCollisionWarp) {
        --firstCollisionWarp;
    }
    return true;
}

void Emitter::RemoveParticle(std::int32_t index) {
    if (particleCount == 0 || index >= particleCount || index < 0) {
        return;
    }
    --particleCount;
    particles[index] = particles[particleCount];
    lifetimeOffsets[index] = lifetimeOffsets[particleCount];
    neighbourIndex->NoteRemoved(index, particleCount, particles[index].position);
}

std::int32_t Emitter::ParticleLifetime(std::int32_t index) const {
    if (index < 0 || index >= particleCount) {
        throw std::out_of_range("nimbrel::Emitter: particle " + std::to_string(index) +
                                " is not live (" + std::to_string(particleCount) + " are)");
    }
    const std::int64_t sum = std::int64_t{lifetime} + lifetimeOffsets[index];
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

std::int32_t Emitter::DrawLifetimeOffset() const {
    if (lifetimeSpread == 0) {
        return 0;
    }
    const std::int64_t spread = lifetimeSpread < 0 ? -std::int64_t{lifetimeSpread} : lifetimeSpread;
    const std::int64_t draw = Random().NextDraw();
    // At most 2^31, so it fits the 32-bit offset; the largest draw reaches +spread.
    return static_cast<std::int32_t>(-spread +
                                     draw * (2 * spread + 1) / (RandomSource::kDrawMax + 1));
}

SpaceWarp* Emitter::WarpAt(std::int32_t index) const {
    if (index < 0 || index >= warpCount) {
        return nullptr;
    }
    return warps[index];
}

void Emitter::SetStartColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    startColor = RgbColor{red, green, blue};
}

void Emitter::SetEndColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    endColor = RgbColor{red, green, blue};
}

}  // namespace nimbrel
