#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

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
// Memory: allocated once, at the first build, for the capacity: a 12-byte grid entry, a mark
// byte and a candidate bit per particle, a side list of 1 KiB, and the grid's bucket table (8 to
// 16 bytes per particle); nothing is allocated per step.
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

    // Most sources ForEachCandidate hands over at once.
    static constexpr std::int32_t kBatch = 64;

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

    // Calls visit(slots, n) with the sources of the query whose positions may lie within
    // maxRange of the point, n at a time (at most kBatch), in ascending order, each once; every
    // source within range is among them.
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

    // The candidates of the query being answered: a short list, spilled into one bit per slot
    // (with one summary bit per word of them) when it runs full, so that they come out in
    // ascending order without sorting many.
    struct Found {
        static constexpr std::int32_t kCapacity = 64;
        static constexpr std::int32_t kSortLimit = 16;  // more than this are read from the bits
        std::uint32_t slots[kCapacity];
        std::int32_t count = 0;
        bool spilled = false;
    };

    bool Collect(const Particle* particles, std::int32_t count, const Query& query);
    // Sorts a short list in place, without repeats; returns its new length.
    std::int32_t SortFound();
    void SpillFound();
    bool Rebuild(const Particle* particles, std::int32_t count, float radius);
    double MovementBudget(const Particle* particles, std::int32_t count, float radius) const;
    static double CellsPerReach(const Particle* particles, std::int32_t count, double reach);
    void TakeOffGrid(std::int32_t slot);

    static constexpr std::int32_t kSideCapacity = 256;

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
    double movementBudget = 0.0;  // pixels a particle may move, straight-line, and stay listed
    bool wideCells = true;        // cells as wide as the widest reach, not half as wide

    // Slots below watermark are listed by the grid unless marked kOffGrid (then they are on the
    // side list); slots from watermark on were appended since the build.
    std::int32_t watermark = 0;
    std::unique_ptr<std::uint8_t[]> marks;
    std::unique_ptr<std::uint32_t[]> side;  // ascending
    std::int32_t sideCount = 0;

    Found found;
    // The runs of the grid's entries in a block of cells.
    struct Block {
        static constexpr std::int32_t kMaxRuns = 16;
        GridCell low{0, 0};
        GridCell high{-1, -1};
        std::int64_t build = -1;  // the buildCount they belong to
        GridRun runs[kMaxRuns];
        std::int32_t runCount = 0;
    };
    // The last two queries' blocks: the forces of one particle alternate, and the next
    // particle is often close by.
    Block blocks[2];
    std::int32_t recentBlock = 0;
    const Block* BlockOf(GridCell low, GridCell high);
    std::unique_ptr<std::uint64_t[]> candidateBits;
    std::unique_ptr<std::uint64_t[]> candidateWords;
    std::int32_t candidateWordsCount = 0;
};

template <class Visit>
bool NeighbourIndex::ForEachCandidate(const Particle* particles, std::int32_t count,
                                      const Query& query, Visit&& visit) {
    if (!Collect(particles, count, query)) {
        return false;
    }
    if (!found.spilled && found.count <= Found::kSortLimit) {
        const std::int32_t n = SortFound();
        if (n > 0) {
            visit(static_cast<const std::uint32_t*>(found.slots), n);
        }
        return true;
    }
    SpillFound();
    // Clears the bits as it reads them, ready for the next query.
    std::uint32_t batch[kBatch];
    std::int32_t n = 0;
    for (std::int32_t s = 0; s < candidateWordsCount; ++s) {
        if (candidateWords[s] == 0) {
            continue;
        }
        for (std::uint64_t words = std::exchange(candidateWords[s], 0); words != 0;
             words &= words - 1) {
            const std::int32_t w = s * 64 + std::countr_zero(words);
            for (std::uint64_t bits = std::exchange(candidateBits[w], 0); bits != 0;
                 bits &= bits - 1) {
                batch[n++] = static_cast<std::uint32_t>(w * 64 + std::countr_zero(bits));
                if (n == kBatch) {
                    visit(static_cast<const std::uint32_t*>(batch), n);
                    n = 0;
                }
            }
        }
    }
    if (n > 0) {
        visit(static_cast<const std::uint32_t*>(batch), n);
    }
    return true;
}

}  // namespace nimbrel
