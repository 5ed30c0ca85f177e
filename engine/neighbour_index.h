#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/neighbour_grid.h"
#include "engine/particle.h"
#include "engine/vector2.h"

namespace nimbrel {

// An emitter's index of its particles by position, for warps that make its particles act on
// each other. It answers "which sources of a walk over the pool can lie within range of this
// point" with a superset of those sources, in ascending slot order, so that the warp can apply
// exactly the contributions the walk over every particle would, in the same order.
//
// The index is rebuilt at the first query of every step and is used only while its emitter
// steps; outside a step (or when it cannot answer) queries return false and the caller walks
// every particle. Within a step the emitter reports each movement and each removal; a particle
// that moved farther than the index allowed for, or whose slot changed hands, is kept on a short
// side list that every query checks, and particles appended during the step (a child emitter
// emitting into its own emitter) are checked by every query too. When those lists grow too long
// the index rebuilds itself from the current positions.
//
// Memory: allocated once, at the first build, for the capacity: 13 bytes per particle and a
// side list of 1 KiB, plus the grid's bucket table (8 to 16 bytes per particle); nothing is
// allocated per step.
class NeighbourIndex {
public:
    // One query: the sources of the walk are first, first + stride, ... below the live count,
    // without self.
    struct Query {
        Vector2 point;        // position of the particle acted on
        float maxRange;       // pixels, finite and 0 or more: farther sources are never listed
        std::int64_t first;   // first source slot of the walk, 0 or more
        std::int64_t stride;  // 1 or more
        std::int64_t self;    // slot of the particle acted on, or -1 when it is not in the pool
    };

    explicit NeighbourIndex(std::int32_t capacity);
    NeighbourIndex(const NeighbourIndex&) = delete;
    NeighbourIndex& operator=(const NeighbourIndex&) = delete;

    // --- Kept current by the emitter ---

    // Starts and ends one step of the emitter; queries are answered only in between.
    void BeginStep();
    void EndStep();
    bool Stepping() const { return state != State::Off; }
    // The particle in slot moved from one position to another.
    void NoteMoved(std::int32_t slot, Vector2 from, Vector2 to);
    // RemoveParticle(slot) has just moved the last live record into slot (unless slot was the
    // last) and lowered the live count to newCount.
    void NoteRemoved(std::int32_t slot, std::int32_t newCount);

    // --- Used by particle-to-particle warps ---

    // Calls visit(slot) for every source of the query whose position may lie within maxRange of
    // the point, in ascending order, each once; every source within range is among them.
    // Returns false, calling nothing, when the index cannot answer; the caller then walks every
    // source itself. particles and count are the emitter's pool and live count; nothing may
    // change them until the call returns, except velocities.
    template <class Visit>
    bool ForEachCandidate(const Particle* particles, std::int32_t count, const Query& query,
                          Visit&& visit);

    // Bytes allocated, 0 before the first build.
    std::size_t MemoryBytes() const;
    // Since construction: builds of the grid, and queries answered from it.
    std::int64_t BuildCount() const { return buildCount; }
    std::int64_t AnsweredCount() const { return answeredCount; }

private:
    enum class State {
        Off,       // not stepping
        Stale,     // stepping; must be rebuilt before it answers
        Built,     // stepping and current
        Disabled,  // stepping, but not answering until the step ends
    };

    // A sorted list of slots that a query filters, a chunk at a time, into a few candidates.
    struct Run {
        const std::uint32_t* next;
        const std::uint32_t* end;
        bool checkGrid;  // a bucket of the grid: skip the slots past the watermark
        std::int32_t size;
        std::int32_t at;
        std::uint32_t candidates[64];
    };

    bool Start(const Particle* particles, std::int32_t count, const Query& query);
    std::int32_t NextCandidates(std::uint32_t* out, std::int32_t capacity);
    bool Refill(Run& run);
    bool Rebuild(const Particle* particles, std::int32_t count, float radius);
    double MovementBudget(const Particle* particles, std::int32_t count, float radius) const;
    void TakeOffGrid(std::int32_t slot);

    static constexpr std::int32_t kSideCapacity = 256;
    static constexpr std::int32_t kBatch = 64;

    NeighbourGrid grid;
    std::int32_t capacity;
    State state = State::Off;
    bool broken = false;  // allocation failed once: never answer again
    std::int32_t rebuildsThisStep = 0;
    std::int64_t buildCount = 0;
    std::int64_t answeredCount = 0;
    float radiusThisStep = 0.0f;  // largest query range of this step
    float radiusLastStep = 0.0f;  // and of the previous one: the next build plans for it
    float builtRadius = 0.0f;
    double movedSquaredLimit = 0.0;

    // Slots below watermark are described by the grid unless marked offGrid (then they are on
    // the side list); slots from watermark on were appended since the build.
    std::int32_t watermark = 0;
    std::unique_ptr<std::uint8_t[]> offGrid;
    std::unique_ptr<std::uint32_t[]> side;  // ascending; room for the appended slots too
    std::int32_t sideCount = 0;

    // The query being answered.
    const Particle* queryParticles = nullptr;
    float queryX = 0.0f;
    float queryY = 0.0f;
    double queryThreshold = 0.0;
    std::uint32_t querySelf = 0;
    std::int64_t queryFirst = 0;
    std::int64_t queryStride = 1;
    std::uint32_t queryWatermark = 0;
    std::uint32_t lastCandidate = 0;
    std::int32_t runCount = 0;
    Run runs[4];
};

template <class Visit>
bool NeighbourIndex::ForEachCandidate(const Particle* particles, std::int32_t count,
                                      const Query& query, Visit&& visit) {
    if (!Start(particles, count, query)) {
        return false;
    }
    std::uint32_t batch[kBatch];
    for (std::int32_t n = NextCandidates(batch, kBatch); n > 0; n = NextCandidates(batch, kBatch)) {
        for (std::int32_t k = 0; k < n; ++k) {
            visit(static_cast<std::int32_t>(batch[k]));
        }
    }
    return true;
}

}  // namespace nimbrel
