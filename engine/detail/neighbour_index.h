#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <nimbrel/engine/detail/candidate_merge.h>
#include <nimbrel/engine/detail/neighbour_grid.h>
#include <nimbrel/engine/detail/pair_geometry.h>
#include <nimbrel/engine/detail/particle_moves.h>
#include <nimbrel/engine/detail/query_cache.h>
#include <nimbrel/engine/particle.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel::detail {

// An emitter's index of its particles by position, for warps that make its particles act on
// each other (docs/architecture.md tells its design). A query gets a superset of the sources of
// a walk over the pool that can lie within range of a point, in ascending slot order, each once,
// with their geometry around the point, so that the warp applies exactly what the walk would.
// It answers only while its emitter steps, and returns false when it cannot; the caller then
// walks every particle. The query itself is in neighbour_query.cpp.
//
// Memory: allocated once, at the first build, for the capacity: per particle a mark byte and
// two 8-byte positions (now and at the build); the grid's cells (room for nine 4-byte listings per
// particle and the bucket table, 16 bytes per particle); and about 26 KiB of lists for single
// queries. Nothing is allocated per step.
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

    // Most sources ForEachCandidate hands over at once: two chunks of the grid's list and the
    // whole side list.
    static constexpr std::int32_t kBatch = 384;

    explicit NeighbourIndex(std::int32_t capacity);
    NeighbourIndex(const NeighbourIndex&) = delete;
    NeighbourIndex& operator=(const NeighbourIndex&) = delete;

    // --- Kept current by the emitter ---

    // Starts and ends one step of the emitter; queries are answered only in between.
    void BeginStep();
    void EndStep();
    bool Stepping() const { return state != State::Off && state != State::Broken; }
    // The particle in slot may have moved: it is at to now.
    // Inline: the step calls it for every particle, and mostly finds no index built.
    void NoteMoved(std::int32_t slot, Vector2 to) {
        ++generation;
        if (state == State::Built) {
            NoteMovedWhileBuilt(slot, to);
        }
    }
    // The whole pool was replaced (a restored state): nothing kept from before holds.
    void NotePoolReplaced() {
        ++generation;
        builtAtEnd = false;  // the lists describe the pool that was replaced
    }
    // RemoveParticle(slot) has just moved the last live record, now at position, into slot
    // (unless slot was the last) and lowered the live count to newCount.
    void NoteRemoved(std::int32_t slot, std::int32_t newCount, Vector2 position);

    // --- Used by particle-to-particle warps ---

    // Calls visit(slots, points, pairs, n) with the sources of the query whose positions may
    // lie within maxRange of the point, their positions and their geometry around the point,
    // n at a time (at most kBatch), in ascending order, each once; every source within range is
    // among them.
    // Returns false, calling nothing, when the index cannot answer; the caller then walks every
    // source itself. particles and count are the emitter's pool and live count; nothing may
    // change them until the call returns, except velocities.
    template <class Visit>
    bool ForEachCandidate(const Particle* particles, std::int32_t count, const Query& query,
                          Visit&& visit);

    // What is wrong with the index's lists for the pool (particles, count): every particle below
    // the watermark where the index has it, and either on the side list or within the movement
    // budget of where the grid lists it, once in the block around that cell; the lists in slot
    // order; the side list in order and holding exactly the particles off the grid. Empty
    // when nothing is, or when the lists are not current (outside a step, unless the last step
    // ended with them current and nothing has changed the pool since).
    std::string Validate(const Particle* particles, std::int32_t count) const;

    // Bytes allocated, 0 before the first build.
    std::size_t MemoryBytes() const;
    // Since construction: builds of the grid, and queries answered from it.
    std::int64_t BuildCount() const { return buildCount; }
    std::int64_t AnsweredCount() const { return answeredCount; }

  private:
    void NoteMovedWhileBuilt(std::int32_t slot, Vector2 to);
    enum class State {
        Off,       // not stepping
        Stale,     // stepping; must be rebuilt before it answers
        Built,     // stepping and current
        Disabled,  // stepping, but not answering until the step ends
        Broken,    // an allocation failed: never answers again
    };

    // Where the query being answered has got to. Its candidates come from three ascending
    // sources, merged: the grid's list, the side list (sideMerge) and the slots appended since
    // the build.
    struct Cursor {
        GridRun list{0, 0};              // grid entries still to filter
        std::uint32_t appendedNext = 0;  // slots from the watermark still to test
        std::uint32_t appendedEnd = 0;
        float x = 0.0f;
        float y = 0.0f;
        float threshold = 0.0f;  // squared distance, enlarged for the filter's roundings
        std::uint32_t self = 0;
        std::int64_t first = 0;
        std::int64_t stride = 1;
        bool strided = false;
        bool done = false;  // every candidate handed over
        // Where the candidates come from: the lists, or the kept candidates (the previous
        // query's or this one's), handed over as they are or tested first.
        enum class From { Lists, Kept, KeptTested };
        From from = From::Lists;
        std::uint32_t keptNext = 0;  // the next of the kept candidates
        // Cells layout: what the query found in its block, still to hand over.
        std::int32_t cellsFound = 0;
    };

    // Whether query is the previous query's walk again, at the same point with no farther
    // reach, and its kept candidates answer it as they are.
    bool SameWalkAgain(std::int32_t count, const Query& query) const;
    bool Begin(const Particle* particles, std::int32_t count, const Query& query);
    // Whether the previous query's candidates hold every source of query.
    bool CanReuse(std::int32_t count, const Query& query) const;
    QueryCache::Key KeyOf(std::int32_t count, const Query& query) const;
    template <bool kStrided>
    std::int32_t NextFound(const Particle* particles, std::uint32_t* out, Vector2* outPoints);
    // Points handedSlots, handedPoints and handedPairs at the next candidates, at most kBatch,
    // with their current positions and geometry (in the kept candidates, where they have
    // room), and returns their number; sets cursor.done after the last.
    std::int32_t Next(const Particle* particles);
    bool Rebuild(const Particle* particles, std::int32_t count, float radius);
    static double ParticlesPerCell(const GridBounds& bounds, std::int32_t count, double cellSize);
    // Cells layout: writes the candidates in the block around cell to out (room for
    // kCellsQueryLimit), with their positions, and returns their number; -1, having found
    // nothing, when the block holds too many entries for that.
    std::int32_t FindInCells(GridCell cell, std::uint32_t* out, Vector2* outPoints);

    static constexpr std::int32_t kSideCapacity = ParticleMoves::kSideCapacity;
    // Cursor::self and Previous::self of a query for a particle outside the pool.
    static constexpr std::uint32_t kNoSelf = 0xffffffffu;
    // Entries a query over the cells of a block reads at most; a block that holds more makes
    // the index rebuild itself with block lists.
    static constexpr std::int32_t kCellsQueryLimit = 64;
    // Builds that keep listing blocks after a query found a crowded block of cells.
    static constexpr std::int32_t kBlocksSteps = 16;

    NeighbourGrid grid;
    std::int32_t capacity;
    State state = State::Off;
    bool builtAtEnd = false;  // the last step ended with the lists current
    std::int32_t rebuildsThisStep = 0;
    std::int64_t buildCount = 0;
    std::int64_t answeredCount = 0;
    float radiusThisStep = 0.0f;  // largest query range of this step
    float radiusLastStep = 0.0f;  // and of the previous one: the next build plans for it
    float builtRadius = 0.0f;
    ParticleMoves moves;
    CandidateMerge sideMerge;                     // the query's candidates on the side list
    std::unique_ptr<std::uint32_t[]> batchSlots;  // what Next hands over when it keeps nothing
    std::unique_ptr<Vector2[]> batchPoints;
    std::unique_ptr<float[]> batchGeometry;  // and their geometry, three arrays of kBatch
    const std::uint32_t* handedSlots = nullptr;
    const Vector2* handedPoints = nullptr;
    PairGeometry handedPairs{nullptr, nullptr, nullptr};
    Cursor cursor;
    NeighbourGrid::Layout layout = NeighbourGrid::Layout::Blocks;
    std::int32_t blocksForSteps = 0;  // builds still to list blocks, after a crowded query
    std::uint32_t cellsFound[kCellsQueryLimit];
    Vector2 cellsPoints[kCellsQueryLimit];
    std::uint64_t generation = 1;
    std::unique_ptr<QueryCache> previous;
};

inline QueryCache::Key NeighbourIndex::KeyOf(std::int32_t count, const Query& query) const {
    const std::uint32_t self = query.self < 0 ? kNoSelf : static_cast<std::uint32_t>(query.self);
    return QueryCache::KeyOf(query.point, query.maxRange, std::clamp(count, 0, capacity), self,
                             query.first, query.stride);
}

inline bool NeighbourIndex::CanReuse(std::int32_t count, const Query& query) const {
    return previous->Holds(generation, KeyOf(count, query));
}

inline bool NeighbourIndex::SameWalkAgain(std::int32_t count, const Query& query) const {
    // Nothing reported or rebuilt since the previous query: then the checks of Begin pass as
    // they did for it.
    if (state != State::Built || !previous) {
        return false;
    }
    const QueryCache::Key key = KeyOf(count, query);
    return previous->Holds(generation, key) && previous->SameWalk(key);
}

template <class Visit>
bool NeighbourIndex::ForEachCandidate(const Particle* particles, std::int32_t count,
                                      const Query& query, Visit&& visit) {
    if (SameWalkAgain(count, query)) {
        // The kept candidates as they are: a shorter range is the visitor's own test.
        QueryCache& p = *previous;
        const std::uint32_t size = p.Size();
        for (std::uint32_t first = 0; first < size; first += kBatch) {
            const std::uint32_t n = std::min(size - first, static_cast<std::uint32_t>(kBatch));
            const PairGeometry pairs = p.Pairs().From(static_cast<std::int32_t>(first));
            visit(static_cast<const std::uint32_t*>(p.Slots() + first),
                  static_cast<const Vector2*>(p.Points() + first), pairs,
                  static_cast<std::int32_t>(n));
        }
        ++answeredCount;
        return true;
    }
    if (!Begin(particles, count, query)) {
        return false;
    }
    for (;;) {
        const std::int32_t n = Next(particles);
        if (n > 0) {
            visit(handedSlots, handedPoints, static_cast<const PairGeometry&>(handedPairs), n);
        }
        if (cursor.done) {
            break;
        }
    }
    if (previous) {
        previous->Complete();
    }
    return true;
}

}  // namespace nimbrel::detail
