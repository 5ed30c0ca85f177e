/*
 * Keeps the bookkeeping of an emitter: arrays sized once from checked capacities, and the counts
 * that say how much of each is in use. A particle is spread over parallel arrays (record, lifetime
 * offset and, once allocated, traits), so appending and removing touch the same slot in each of
 * them. Emission appends a record at the end and may then draw its traits; removal fills the gap
 * from the end and tells the neighbour index. The warp list is split by one boundary index, which
 * adding and removing warps keep in step with the count.
 */
#include <nimbrel/engine/emitter.h>

#include <nimbrel/engine/detail/checks.h>
#include <nimbrel/engine/detail/float_mode_guard.h>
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
    if (warpCapacity > Emitter::kMaxWarpCapacity) {
        throw std::invalid_argument("nimbrel::Emitter: warpCapacity " +
                                    std::to_string(warpCapacity) + " is above " +
                                    std::to_string(Emitter::kMaxWarpCapacity));
    }
    // The cast is sound only after the sign check: -1 would turn into a huge unsigned size.
    return static_cast<std::size_t>(particleCapacity);
}

}  // namespace

// The pool is the first of these members to be declared, so PoolSize runs before the other
// allocations and its checks cover them too. The initialisers read the parameters, which hide the
// members of the same name, so they do not depend on the order in which the members are set.
Emitter::Emitter(std::int32_t particleCapacity, std::int32_t warpCapacity)
    : particles(new Particle[PoolSize(particleCapacity, warpCapacity)]()),
      // One slot more than the capacity, all null.
      warps(new SpaceWarp*[static_cast<std::size_t>(warpCapacity) + 1]()),
      warpCapacity(warpCapacity),
      particleCapacity(particleCapacity),
      neighbourIndex(std::make_unique<detail::NeighbourIndex>(particleCapacity)),
      lifetimeOffsets(new std::int32_t[static_cast<std::size_t>(particleCapacity)]()) {}

// Defined here because destroying the unique_ptr to NeighbourIndex needs the complete type, which
// the header only declares.
Emitter::~Emitter() = default;

bool Emitter::AddWarp(SpaceWarp* warp) {
    if (warp == nullptr || warpCount == warpCapacity) {
        return false;
    }
    if (warp->IsCollisionWarp()) {
        warps[warpCount++] = warp;
        return true;
    }
    // A force warp takes the slot of the first collision warp, which moves to the end (with
    // none, the free slot is copied onto itself).
    warps[warpCount] = warps[firstCollisionWarp];
    // With force warp F1 and collision warps C1, C2, adding force warp F2 gives F1, F2, C2, C1,
    // with the boundary going from 1 to 2.
    ++warpCount;
    warps[firstCollisionWarp] = warp;
    ++firstCollisionWarp;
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
    // Shifting, unlike filling the gap from the end, keeps the order in which the remaining warps
    // are applied.
    for (std::int32_t k = slot; k + 1 < warpCount; ++k) {
        warps[k] = warps[k + 1];
    }
    --warpCount;
    // The vacated slot is cleared because CheckInvariants expects null in each slot from warpCount
    // on.
    warps[warpCount] = nullptr;
    // A slot below the boundary held a force warp, so the collision group now starts one slot
    // earlier.
    if (slot < firstCollisionWarp) {
        --firstCollisionWarp;
    }
    return true;
}

void Emitter::AllocatePendingEvents() {
    // A particle dies or hits once in a step; twice the pool leaves room for the particles a
    // target emits into this emitter during the step.
    if (pendingEvents == nullptr) {
        // Doubled in 64 bits, since twice a large 32-bit capacity would overflow.
        pendingCapacity = 2 * static_cast<std::int64_t>(particleCapacity);
        pendingEvents.reset(new PendingEvent[static_cast<std::size_t>(pendingCapacity)]);
    }
}

void Emitter::SetOnDeath(const EventEmission& emission) {
    // Allocating comes first, so that if it throws, the previous emission setting stays in force.
    AllocatePendingEvents();
    onDeath = emission;
}

void Emitter::SetOnHit(const EventEmission& emission) {
    AllocatePendingEvents();
    onHit = emission;
}

void Emitter::RemoveParticle(std::int32_t index) {
    if (index < 0 || index >= particleCount) {
        return;
    }
    // Once lowered, the count is also the slot of the last particle: with 5 live and index 1, slot
    // 4 is copied into slot 1. Removing the last particle copies it onto itself.
    --particleCount;
    particles[index] = particles[particleCount];
    lifetimeOffsets[index] = lifetimeOffsets[particleCount];
    if (traits) {
        traits[index] = traits[particleCount];
    }
    // Told after the copy, so the position passed is that of the particle now in the slot, or the
    // removed one's own if it was last.
    neighbourIndex->NoteRemoved(index, particleCount, particles[index].position);
}

void Emitter::RequireLiveSlot(std::int32_t index) const {
    if (index < 0 || index >= particleCount) {
        throw std::out_of_range("nimbrel::Emitter: particle " + std::to_string(index) +
                                " is not live (" + std::to_string(particleCount) + " are)");
    }
}

void Emitter::AppendRecord(const Particle& record, std::int32_t lifetimeOffset) {
    NIMBREL_ASSERT(particleCount < particleCapacity, "appending to a full pool");
    particles[particleCount] = record;
    lifetimeOffsets[particleCount] = lifetimeOffset;
    if (traits) {
        // The slot may still hold the traits of a retired particle, so they go back to the
        // defaults until DrawTraitsOfLast replaces them.
        traits[particleCount] = ParticleTraits{};
    }
    ++particleCount;
}

// Works on the last live slot, so it has to follow AppendRecord before another particle is
// appended or removed.
void Emitter::DrawTraitsOfLast() {
    if (traits && particleCount > 0) {
        traits[particleCount - 1] = look.variation.Draw(Random());
    }
}

void Emitter::CheckInvariants() const {
#if NIMBREL_CHECKS_ON
    NIMBREL_ASSERT(0 <= particleCount && particleCount <= particleCapacity,
                   "the live count is outside the pool");
    NIMBREL_ASSERT(
        0 <= firstCollisionWarp && firstCollisionWarp <= warpCount && warpCount <= warpCapacity,
        "the warp list's counts are out of order");
    for (std::int32_t k = 0; k < warpCount; ++k) {
        NIMBREL_ASSERT(warps[k] != nullptr, "a registered warp slot is null");
        NIMBREL_ASSERT(warps[k]->IsCollisionWarp() == (k >= firstCollisionWarp),
                       "a warp is outside its group");
    }
    // The bound is inclusive because the array has one slot more than the capacity.
    for (std::int32_t k = warpCount; k <= warpCapacity; ++k) {
        NIMBREL_ASSERT(warps[k] == nullptr, "a free warp slot is not null");
    }
    NIMBREL_ASSERT(processingSlot == -1, "the processing slot outlived the step");
    if (neighbourSearch == NeighbourSearch::Indexed) {
        // Its positions are compared as bits and its budget in the engine's modes.
        const detail::FloatModeGuard floatMode;
        const std::string fault = neighbourIndex->Validate(particles.get(), particleCount);
        NIMBREL_ASSERT(fault.empty(), ("the neighbour index: " + fault).c_str());
    }
#endif
}

std::int32_t Emitter::ParticleLifetime(std::int32_t index) const {
    RequireLiveSlot(index);
    // Added in 64 bits and then clamped, so a lifetime near INT32_MAX with a positive offset stays
    // at INT32_MAX and does not wrap to a negative one.
    const std::int64_t sum = std::int64_t{lifetime} + lifetimeOffsets[index];
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

std::int32_t Emitter::DrawLifetimeOffset() const {
    if (lifetimeSpread == 0) {
        return 0;
    }
    // Widened before negating, because -INT32_MIN does not fit in 32 bits.
    const std::int64_t spread = lifetimeSpread < 0 ? -std::int64_t{lifetimeSpread} : lifetimeSpread;
    // With a spread of 3 there are 7 possible offsets: draw 0 gives -3, draw 16384 gives -3 +
    // 114688 / 32768 = 0, and draw 32767 gives -3 + 6 = 3.
    const std::int64_t draw = Random().NextDraw();
    // At most 2^31, so it fits the 32-bit offset; the largest draw reaches +spread.
    return static_cast<std::int32_t>(-spread +
                                     draw * (2 * spread + 1) / (RandomSource::kDrawMax + 1));
}

void Emitter::SetVariation(const ParticleVariation& variation) {
    look.variation = variation;
    // The array is allocated once and kept, even if a later variation sets no band.
    if (variation.Any() && !traits) {
        traits.reset(new ParticleTraits[static_cast<std::size_t>(particleCapacity)]());
    }
}

void Emitter::SetDrawOrder(DrawOrder order) {
    look.order = order;
}

ParticleTraits Emitter::Traits(std::int32_t index) const {
    ParticleLifetime(index);  // checks the index
    return traits ? traits[index] : ParticleTraits{};
}

bool Emitter::DrawSequence(std::int32_t* sequence) const {
    if (look.order == DrawOrder::Pool) {
        return false;
    }
    for (std::int32_t i = 0; i < particleCount; ++i) {
        sequence[i] = i;
    }
    const Particle* pool = particles.get();
    if (look.order == DrawOrder::OldestFirst) {
        std::sort(sequence, sequence + particleCount, [pool](std::int32_t a, std::int32_t b) {
            // Equal ages fall back to the slot number, so the result is fully determined although
            // std::sort is not stable: ages 4, 7, 7 give the sequence 1, 2, 0.
            return pool[a].age != pool[b].age ? pool[a].age > pool[b].age : a < b;
        });
    } else {
        std::sort(sequence, sequence + particleCount, [pool](std::int32_t a, std::int32_t b) {
            return pool[a].age != pool[b].age ? pool[a].age < pool[b].age : a < b;
        });
    }
    return true;
}

SpaceWarp* Emitter::WarpAt(std::int32_t index) const {
    if (index < 0 || index >= warpCount) {
        throw std::out_of_range("nimbrel::Emitter: warp slot " + std::to_string(index) +
                                " is not registered (" + std::to_string(warpCount) + " are)");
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
