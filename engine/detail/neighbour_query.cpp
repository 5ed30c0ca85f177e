#include <nimbrel/engine/detail/neighbour_index.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include <nimbrel/engine/detail/candidate_filter.h>

// The index's answer to one query: which lists it reads, and how their candidates are merged,
// kept for the next query at the same point and handed over in batches.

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
    if (CanReuse(count, query)) {
        // The same walk needs no test but the visitor's own.
        c.from = previous->first == query.first && previous->stride == query.stride
                     ? Cursor::From::Kept
                     : Cursor::From::KeptTested;
        c.keptNext = 0;
        ++answeredCount;
        return true;
    }
    GridCell cell;
    if (!grid.CellOf(query.point, cell)) {
        return false;
    }
    c.from = Cursor::From::Lists;
    Previous& p = *previous;
    p.generation = generation;
    p.pointBits = std::bit_cast<std::uint64_t>(query.point);
    p.maxRange = query.maxRange;
    p.count = count;
    p.self = c.self;
    p.first = query.first;
    p.stride = query.stride;
    p.size = 0;
    p.complete = false;
    // The grid lists particles in the cells of their positions at the build: a source within
    // range now lay within range plus the movement budget then, inside the point's block.
    c.list = GridRun{0, 0};
    c.cellsFound = 0;
    bool crowded = false;
    if (layout == NeighbourGrid::Layout::Cells) {
        if (moves.SideCount() == 0 && moves.Watermark() == count) {
            // What the cells hold is the whole answer: kept and measured at once, then handed
            // over as kept.
            const std::int32_t n = FindInCells(cell, p.slots, p.points);
            if (n >= 0) {
                p.Pairs().Measure(query.point, p.points, n);
                p.size = static_cast<std::uint32_t>(n);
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
        p.generation = generation;
        c.cellsFound = 0;
    }
    if (layout == NeighbourGrid::Layout::Blocks) {
        c.list = grid.BlockAround(cell);
    }
    // The side list, at its current positions, filtered as the grid's entries are.
    const Probe now{c.x, c.y, c.threshold, c.self, c.first, c.stride};
    const auto sideEnd = static_cast<std::uint32_t>(moves.SideCount());
    const auto mark = static_cast<std::uint32_t>(moves.Watermark());
    std::int32_t found = 0;
    for (std::uint32_t begin = 0; begin < sideEnd; begin += kFilterChunk) {
        const std::uint32_t m = std::min(kFilterChunk, sideEnd - begin);
        found += FilterChunk(c.strided, now, moves.Side() + begin, m, mark, moves.Current(),
                             sideFound.get() + found, sidePoints.get() + found);
    }
    c.sideNext = 0;
    c.sideEnd = static_cast<std::uint32_t>(found);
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
    Previous& p = *previous;
    std::uint32_t* slots = batchSlots.get();
    Vector2* points = batchPoints.get();
    PairGeometry pairs{batchGeometry.get(), batchGeometry.get() + kBatch,
                       batchGeometry.get() + 2 * kBatch};
    const Vector2 at(c.x, c.y);
    if (c.from == Cursor::From::Kept) {
        // The kept candidates as they are: a shorter range is the visitor's own test.
        const std::uint32_t first = c.keptNext;
        const auto n =
            static_cast<std::int32_t>(std::min(p.size - first, static_cast<std::uint32_t>(kBatch)));
        c.keptNext += static_cast<std::uint32_t>(n);
        c.done = c.keptNext == p.size;
        handedSlots = p.slots + first;
        handedPoints = p.points + first;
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
            FilterKept(now, p.slots, p.points, c.keptNext, p.size, slots, points, kBatch);
        c.done = c.keptNext == p.size;
        pairs.Measure(at, points, n);
        return n;
    }
    // Written straight to the kept candidates while a whole batch has room there.
    const bool keeping = p.generation != 0 && p.size + kBatch <= Previous::kCapacity;
    if (keeping) {
        slots = p.slots + p.size;
        points = p.points + p.size;
        pairs = p.Pairs().From(static_cast<std::int32_t>(p.size));
    }
    const std::int32_t n = c.strided ? NextFound<true>(particles, slots, points)
                                     : NextFound<false>(particles, slots, points);
    pairs.Measure(at, points, n);
    if (keeping) {
        p.size += static_cast<std::uint32_t>(n);
        handedSlots = slots;
        handedPoints = points;
        handedPairs = pairs;
    } else if (p.generation != 0) {
        // Copied while they fit; past that a later query cannot reuse them.
        if (static_cast<std::uint32_t>(n) <= Previous::kCapacity - p.size) {
            std::copy(slots, slots + n, p.slots + p.size);
            std::copy(points, points + n, p.points + p.size);
            std::copy(pairs.distance, pairs.distance + n, p.distance + p.size);
            std::copy(pairs.directionX, pairs.directionX + n, p.directionX + p.size);
            std::copy(pairs.directionY, pairs.directionY + n, p.directionY + p.size);
            p.size += static_cast<std::uint32_t>(n);
        } else {
            p.generation = 0;
        }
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
        n = MergeWithSide(cellsFound, cellsPoints, c.cellsFound, out, outPoints, n);
        c.cellsFound = 0;
    }
    // The grid's list, merged with the side list's candidates: a chunk of the list and the side
    // candidates below its kept slots at a time, while a whole chunk has room.
    while (c.list.begin < c.list.end && n <= static_cast<std::int32_t>(kFilterChunk)) {
        const std::uint32_t m = std::min(kFilterChunk, c.list.end - c.list.begin);
        if (c.sideNext == c.sideEnd) {
            n += FilterChunk<kStrided>(now, entries + c.list.begin, m, mark, current, out + n,
                                       outPoints + n);
        } else {
            std::uint32_t kept[kFilterChunk];
            Vector2 keptPoints[kFilterChunk];
            const std::int32_t keptCount = FilterChunk<kStrided>(now, entries + c.list.begin, m,
                                                                 mark, current, kept, keptPoints);
            n = MergeWithSide(kept, keptPoints, keptCount, out, outPoints, n);
        }
        c.list.begin += m;
    }
    if (c.list.begin < c.list.end) {
        return n;
    }
    while (c.sideNext < c.sideEnd && n < kBatch) {
        out[n] = sideFound[c.sideNext];
        outPoints[n++] = sidePoints[c.sideNext++];
    }
    if (c.sideNext < c.sideEnd) {
        return n;
    }
    // The slots appended since the build, read from the pool.
    n = TestInPool<kStrided>(now, particles, c.appendedNext, c.appendedEnd, out, outPoints, n,
                             kBatch);
    c.done = c.appendedNext == c.appendedEnd;
    return n;
}

std::int32_t NeighbourIndex::MergeWithSide(const std::uint32_t* kept, const Vector2* keptPoints,
                                           std::int32_t keptCount, std::uint32_t* out,
                                           Vector2* outPoints, std::int32_t n) {
    Cursor& c = cursor;
    for (std::int32_t k = 0; k < keptCount; ++k) {
        const std::uint32_t slot = kept[k];
        while (c.sideNext < c.sideEnd && sideFound[c.sideNext] < slot) {
            out[n] = sideFound[c.sideNext];
            outPoints[n++] = sidePoints[c.sideNext++];
        }
        // A slot on the side list may still have its old grid entry: once only.
        if (c.sideNext < c.sideEnd && sideFound[c.sideNext] == slot) {
            ++c.sideNext;
        }
        out[n] = slot;
        outPoints[n++] = keptPoints[k];
    }
    return n;
}

}  // namespace nimbrel::detail
