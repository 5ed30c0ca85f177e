#include <nimbrel/engine/detail/neighbour_index.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include <nimbrel/engine/detail/candidate_filter.h>

// The index's answer to one query: which lists it reads, merged with the side list
// (candidate_merge.h), kept for the next query at the same point (query_cache.h) and handed over
// in batches.

namespace nimbrel::detail {

bool NeighbourIndex::Begin(const Particle* particles, std::int32_t count, const Query& query) {
    if (state == State::Off || state == State::Disabled || state == State::Broken) {
        return false;
    }
    count = std::clamp(count, 0, capacity);
    radiusThisStep = std::max(radiusThisStep, query.maxRange);
    const std::int32_t watermark = moves.Watermark();
    if (state == State::Built && (query.maxRange > builtRadius || count < watermark ||
                                  moves.SideCount() + (count - watermark) > kSideCapacity)) {
        state = State::Stale;
    }
    if (state == State::Stale &&
        !Rebuild(particles, count, std::max({query.maxRange, builtRadius, radiusLastStep}))) {
        return false;
    }
    Cursor& c = cursor;
    c.x = query.point.x;
    c.y = query.point.y;
    c.threshold = ThresholdFor(static_cast<double>(query.maxRange));
    c.self = query.self < 0 ? kNoSelf : static_cast<std::uint32_t>(query.self);
    c.first = query.first;
    c.stride = query.stride;
    c.strided = query.stride != 1 || query.first != 0;
    c.done = false;
    const QueryCache::Key key = KeyOf(count, query);
    if (previous->Holds(generation, key)) {
        // The same walk needs no test but the visitor's own.
        c.from = previous->SameWalk(key) ? Cursor::From::Kept : Cursor::From::KeptTested;
        c.keptNext = 0;
        ++answeredCount;
        return true;
    }
    GridCell cell;
    if (!grid.CellOf(query.point, cell)) {
        return false;
    }
    c.from = Cursor::From::Lists;
    QueryCache& p = *previous;
    p.Start(generation, key);
    // The grid lists particles in the cells of their positions at the build: a source within
    // range now lay within range plus the movement budget then, inside the point's block.
    c.list = GridRun{0, 0};
    c.cellsFound = 0;
    bool crowded = false;
    if (layout == NeighbourGrid::Layout::Cells) {
        if (moves.SideCount() == 0 && moves.Watermark() == count) {
            // What the cells hold is the whole answer: kept and measured at once, then handed
            // over as kept.
            const std::int32_t n = FindInCells(cell, p.Slots(), p.Points());
            if (n >= 0) {
                p.Pairs().Measure(query.point, p.Points(), n);
                p.Grow(n);
                c.from = Cursor::From::Kept;
                c.keptNext = 0;
                ++answeredCount;
                return true;
            }
            crowded = true;
        } else {
            c.cellsFound = FindInCells(cell, cellsFound, cellsPoints);
            crowded = c.cellsFound < 0;
        }
    }
    if (crowded) {
        // A crowded block: list blocks from now on.
        blocksForSteps = kBlocksSteps;
        state = State::Stale;
        if (!Rebuild(particles, count, std::max({query.maxRange, builtRadius, radiusLastStep})) ||
            !grid.CellOf(query.point, cell)) {
            return false;
        }
        p.Start(generation, key);
        c.cellsFound = 0;
    }
    if (layout == NeighbourGrid::Layout::Blocks) {
        c.list = grid.BlockAround(cell);
    }
    // The side list, at its current positions, filtered as the grid's entries are.
    const Probe now{c.x, c.y, c.threshold, c.self, c.first, c.stride};
    const auto mark = static_cast<std::uint32_t>(moves.Watermark());
    sideMerge.Collect(c.strided, now, moves.Side(), static_cast<std::uint32_t>(moves.SideCount()),
                      mark, moves.Current());
    c.appendedNext = mark;
    c.appendedEnd = static_cast<std::uint32_t>(count);
    ++answeredCount;
    return true;
}

std::int32_t NeighbourIndex::FindInCells(GridCell cell, std::uint32_t* out, Vector2* outPoints) {
    Cursor& c = cursor;
    GridRun runs[6];
    const std::int32_t runCount = grid.BlockRuns(cell, runs);
    // The block's entries side by side, copied four at a time (most runs are shorter, and the
    // grid's entries leave room past every run), and four more to read past the last.
    static_assert(NeighbourGrid::kPadding >= 4);
    std::uint32_t block[kCellsQueryLimit + 4];
    const std::uint32_t* entries = grid.Entries();
    std::uint32_t total = 0;
    for (std::int32_t r = 0; r < runCount; ++r) {
        const std::uint32_t length = runs[r].end - runs[r].begin;
        if (length > static_cast<std::uint32_t>(kCellsQueryLimit) - total) {
            return -1;
        }
        std::uint32_t k = 0;
        do {
            std::memcpy(block + total + k, entries + runs[r].begin + k, 4 * sizeof(std::uint32_t));
            k += 4;
        } while (k < length);
        total += length;
    }
    std::memset(block + total, 0, 4 * sizeof(std::uint32_t));
    const Probe now{c.x, c.y, c.threshold, c.self, c.first, c.stride};
    const std::int32_t found =
        FilterChunk(c.strided, now, block, total, static_cast<std::uint32_t>(moves.Watermark()),
                    moves.Current(), out, outPoints);
    // Ascending, each once (hashed rows of one block may share buckets). They are few.
    std::int32_t n = found > 0 ? 1 : 0;
    for (std::int32_t k = 1; k < found; ++k) {
        const std::uint32_t slot = out[k];
        const Vector2 p = outPoints[k];
        std::int32_t at = n;
        while (at > 0 && out[at - 1] > slot) {
            --at;
        }
        if (at > 0 && out[at - 1] == slot) {
            continue;
        }
        for (std::int32_t move = n; move > at; --move) {
            out[move] = out[move - 1];
            outPoints[move] = outPoints[move - 1];
        }
        out[at] = slot;
        outPoints[at] = p;
        ++n;
    }
    return n;
}

std::int32_t NeighbourIndex::Next(const Particle* particles) {
    Cursor& c = cursor;
    QueryCache& p = *previous;
    std::uint32_t* slots = batchSlots.get();
    Vector2* points = batchPoints.get();
    PairGeometry pairs{batchGeometry.get(), batchGeometry.get() + kBatch,
                       batchGeometry.get() + 2 * kBatch};
    const Vector2 at(c.x, c.y);
    if (c.from == Cursor::From::Kept) {
        // The kept candidates as they are: a shorter range is the visitor's own test.
        const std::uint32_t first = c.keptNext;
        const auto n = static_cast<std::int32_t>(
            std::min(p.Size() - first, static_cast<std::uint32_t>(kBatch)));
        c.keptNext += static_cast<std::uint32_t>(n);
        c.done = c.keptNext == p.Size();
        handedSlots = p.Slots() + first;
        handedPoints = p.Points() + first;
        handedPairs = p.Pairs().From(static_cast<std::int32_t>(first));
        return n;
    }
    handedSlots = slots;
    handedPoints = points;
    handedPairs = pairs;
    if (c.from == Cursor::From::KeptTested) {
        // The previous walk's candidates that are sources of this one, near at their current
        // positions.
        const Probe now{c.x, c.y, c.threshold, c.self, c.first, c.stride};
        const std::int32_t n =
            FilterKept(now, p.Slots(), p.Points(), c.keptNext, p.Size(), slots, points, kBatch);
        c.done = c.keptNext == p.Size();
        pairs.Measure(at, points, n);
        return n;
    }
    // Written straight to the kept candidates while a whole batch has room there.
    const bool keeping = p.HasRoom(kBatch);
    if (keeping) {
        slots = p.Slots() + p.Size();
        points = p.Points() + p.Size();
        pairs = p.Pairs().From(static_cast<std::int32_t>(p.Size()));
    }
    const std::int32_t n = c.strided ? NextFound<true>(particles, slots, points)
                                     : NextFound<false>(particles, slots, points);
    pairs.Measure(at, points, n);
    if (keeping) {
        p.Grow(n);
        handedSlots = slots;
        handedPoints = points;
        handedPairs = pairs;
    } else if (p.Keeping()) {
        // Copied while they fit; past that a later query cannot reuse them.
        p.Append(slots, points, pairs, n);
    }
    return n;
}

template <bool kStrided>
std::int32_t NeighbourIndex::NextFound(const Particle* particles, std::uint32_t* out,
                                       Vector2* outPoints) {
    static_assert(kBatch >= 2 * static_cast<std::int32_t>(kFilterChunk) + kSideCapacity);
    Cursor& c = cursor;
    const std::uint32_t* entries = grid.Entries();
    const Probe now{c.x, c.y, c.threshold, c.self, c.first, c.stride};
    const auto mark = static_cast<std::uint32_t>(moves.Watermark());
    const Vector2* current = moves.Current();
    std::int32_t n = 0;
    // What the query found in the cells, all at once.
    if (c.cellsFound > 0) {
        n = sideMerge.MergeBelow(cellsFound, cellsPoints, c.cellsFound, out, outPoints, n);
        c.cellsFound = 0;
    }
    // The grid's list, merged with the side list's candidates: a chunk of the list and the side
    // candidates below its kept slots at a time, while a whole chunk has room.
    while (c.list.begin < c.list.end && n <= static_cast<std::int32_t>(kFilterChunk)) {
        const std::uint32_t m = std::min(kFilterChunk, c.list.end - c.list.begin);
        if (sideMerge.Drained()) {
            n += FilterChunk<kStrided>(now, entries + c.list.begin, m, mark, current, out + n,
                                       outPoints + n);
        } else {
            std::uint32_t kept[kFilterChunk];
            Vector2 keptPoints[kFilterChunk];
            const std::int32_t keptCount = FilterChunk<kStrided>(now, entries + c.list.begin, m,
                                                                 mark, current, kept, keptPoints);
            n = sideMerge.MergeBelow(kept, keptPoints, keptCount, out, outPoints, n);
        }
        c.list.begin += m;
    }
    if (c.list.begin < c.list.end) {
        return n;
    }
    n = sideMerge.Drain(out, outPoints, n, kBatch);
    if (!sideMerge.Drained()) {
        return n;
    }
    // The slots appended since the build, read from the pool.
    n = TestInPool<kStrided>(now, particles, c.appendedNext, c.appendedEnd, out, outPoints, n,
                             kBatch);
    c.done = c.appendedNext == c.appendedEnd;
    return n;
}

}  // namespace nimbrel::detail
