#include "engine/neighbour_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

namespace nimbrel {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// Candidates kept in a list before they spill into the bits.
constexpr std::int32_t kFoundCapacity = 64;

// Per-slot marks for the slots below the watermark.
constexpr std::uint8_t kOnGrid = 0;     // where the grid put it
constexpr std::uint8_t kOffGrid = 1;    // on the side list; its grid entries are stale
constexpr std::uint8_t kMovedOnce = 2;  // moved once since the build, within the budget

// Movement budgets come from a ladder of quarter octaves from 1/16 pixel up: level L stands for
// 2^(L / 4) * (1 + (L % 4 + 1) / 4) / 16 pixels. Faster particles go to the side list.
constexpr std::int32_t kBudgetLevels = 64;
// Particles per square of the widest query reach (its radius plus the movement budget) from
// which the cells are half as wide as the reach. Below, a query has few candidates and costs
// mostly its cell lookups, which half as wide cells would more than double.
constexpr double kDenseFromPerSquare = 4.0;

// Particles the budget may leave out, expecting them on the side list.
constexpr std::int32_t kFastAllowance = 32;

double LevelBudget(std::int32_t level) {
    return std::ldexp(1.0 + static_cast<double>((level & 3) + 1) / 4.0, (level >> 2) - 4);
}

// The lowest level whose budget is at least distance (pixels, at least 1/16); kBudgetLevels
// when there is none, or distance is not finite.
std::int32_t LevelOf(double distance) {
    if (!(distance < LevelBudget(kBudgetLevels - 1))) {
        return kBudgetLevels;
    }
    // Exponent and top two mantissa bits of 16 * distance: its quarter octave.
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(distance * 16.0);
    const std::int32_t exponent = static_cast<std::int32_t>(bits >> 52) - 1023;
    const std::int32_t quarter = static_cast<std::int32_t>((bits >> 50) & 3u);
    return std::max(0, 4 * exponent + quarter);
}

}  // namespace

NeighbourIndex::NeighbourIndex(std::int32_t capacity)
    : grid(capacity), capacity(std::max(capacity, 0)) {}

void NeighbourIndex::BeginStep() {
    state = broken ? State::Disabled : State::Stale;
    rebuildsThisStep = 0;
    radiusLastStep = radiusThisStep;
    radiusThisStep = 0.0f;
    builtRadius = 0.0f;
}

void NeighbourIndex::EndStep() {
    state = State::Off;
}

void NeighbourIndex::NoteMoved(std::int32_t slot, Vector2 from, Vector2 to) {
    if (state != State::Built || slot < 0 || slot >= watermark || marks[slot] == kOffGrid) {
        return;
    }
    // The straight-line distance: a query reaches the same distance in every direction.
    const double dx = static_cast<double>(to.x) - static_cast<double>(from.x);
    const double dy = static_cast<double>(to.y) - static_cast<double>(from.y);
    // The grid keeps the particle in the cell it was binned in, and the cells leave room for
    // one movement within the budget. A second one cannot happen within one step; it would need
    // the distances summed.
    if (marks[slot] == kOnGrid && dx * dx + dy * dy <= movementBudget * movementBudget) {
        if (const std::int64_t entry = grid.Find(from, static_cast<std::uint32_t>(slot));
            entry >= 0) {
            grid.MoveEntry(entry, to);
            marks[slot] = kMovedOnce;
            return;
        }
    }
    TakeOffGrid(slot);
}

void NeighbourIndex::NoteRemoved(std::int32_t slot, std::int32_t newCount) {
    if (state != State::Built) {
        return;
    }
    if (newCount < watermark) {
        watermark = std::max(newCount, 0);
        while (sideCount > 0 && side[sideCount - 1] >= static_cast<std::uint32_t>(watermark)) {
            --sideCount;
        }
    }
    // The record now in slot came from the end of the pool: the grid does not know it there.
    if (slot >= 0 && slot < watermark && marks[slot] != kOffGrid) {
        TakeOffGrid(slot);
    }
}

void NeighbourIndex::TakeOffGrid(std::int32_t slot) {
    if (sideCount == kSideCapacity) {
        state = State::Stale;
        return;
    }
    marks[slot] = kOffGrid;
    // Usually appended: the step works up the slots.
    std::int32_t at = sideCount;
    while (at > 0 && side[at - 1] > static_cast<std::uint32_t>(slot)) {
        side[at] = side[at - 1];
        --at;
    }
    side[at] = static_cast<std::uint32_t>(slot);
    ++sideCount;
}

double NeighbourIndex::MovementBudget(const Particle* particles, std::int32_t count,
                                      float radius) const {
    // Predict this step's movement from the last one's, with room for some acceleration and
    // for the push that a pile at rest gets from its own forces, and take the lowest budget
    // that leaves at most kFastAllowance particles out.
    std::int32_t perLevel[kBudgetLevels + 1] = {};
    for (std::int32_t k = 0; k < count; ++k) {
        const Vector2 v = particles[k].velocity;
        const double speed = std::sqrt(static_cast<double>(v.x) * static_cast<double>(v.x) +
                                       static_cast<double>(v.y) * static_cast<double>(v.y));
        ++perLevel[LevelOf(speed * 1.125 + 0.375)];
    }
    // With the budget of level L, the particles of the levels above L are left out.
    std::int32_t level = kBudgetLevels - 1;
    std::int32_t leftOut = perLevel[kBudgetLevels];
    while (level > 0 && leftOut + perLevel[level] <= kFastAllowance) {
        leftOut += perLevel[level];
        --level;
    }
    // Wider cells cost every query; past this a fast particle is cheaper on the side list.
    const double widest = 2.0 * static_cast<double>(radius) + 1.0;
    return std::min(LevelBudget(level), widest);
}

double NeighbourIndex::CellsPerReach(const Particle* particles, std::int32_t count, double reach) {
    // The particles' bounding box stands for the area they fill; NaNs are left out, and an
    // infinite or huge coordinate makes the pool count as sparse.
    float minX = std::numeric_limits<float>::infinity();
    float minY = minX;
    float maxX = -minX;
    float maxY = -minX;
    for (std::int32_t k = 0; k < count; ++k) {
        const Vector2 p = particles[k].position;
        minX = p.x < minX ? p.x : minX;
        maxX = p.x > maxX ? p.x : maxX;
        minY = p.y < minY ? p.y : minY;
        maxY = p.y > maxY ? p.y : maxY;
    }
    const double area = (static_cast<double>(maxX) - static_cast<double>(minX) + reach) *
                        (static_cast<double>(maxY) - static_cast<double>(minY) + reach);
    const double perSquare = static_cast<double>(count) * reach * reach / area;
    return perSquare >= kDenseFromPerSquare ? 2.0 : 1.0;
}

bool NeighbourIndex::Rebuild(const Particle* particles, std::int32_t count, float radius) {
    // Rebuilding costs about as much as a few walks over every particle: never more often
    // than would make the step slower than those walks.
    if (broken || rebuildsThisStep >= 16 + count / 8) {
        state = State::Disabled;
        return false;
    }
    ++rebuildsThisStep;
    const double budget = MovementBudget(particles, count, radius);
    // As wide as the widest reach or, where there are many particles, half as wide, so that a
    // query's block of cells hugs its square: a 3 by 3 block of cells as wide as the reach
    // holds 9 / 4 times the square's area, a 5 by 5 block of half as wide ones 25 / 16.
    const double reach = static_cast<double>(radius) * (1.0 + 0x1p-18) + budget;
    const double cellsPerReach = CellsPerReach(particles, count, reach);
    const double cellSize = reach * (1.0 + 0x1p-10) / cellsPerReach;
    if (!(cellSize > 0.0 && cellSize < std::numeric_limits<double>::infinity())) {
        state = State::Disabled;
        return false;
    }
    std::int32_t offGridCount = 0;
    try {
        if (!marks) {
            const std::size_t words = (static_cast<std::size_t>(capacity) + 63) / 64;
            marks.reset(new std::uint8_t[static_cast<std::size_t>(capacity)]);
            side.reset(new std::uint32_t[kSideCapacity]);
            candidateBits.reset(new std::uint64_t[words]());
            candidateWordsCount = static_cast<std::int32_t>((words + 63) / 64);
            candidateWords.reset(
                new std::uint64_t[static_cast<std::size_t>(candidateWordsCount)]());
        }
        offGridCount = grid.Build(particles, count, cellSize, side.get(), kSideCapacity);
    } catch (const std::bad_alloc&) {
        // The step cannot fail: without an index every query walks the whole pool.
        broken = true;
        state = State::Disabled;
        return false;
    }
    if (offGridCount < 0) {
        state = State::Disabled;
        return false;
    }
    std::fill(marks.get(), marks.get() + count, kOnGrid);
    for (std::int32_t k = 0; k < offGridCount; ++k) {
        marks[side[k]] = kOffGrid;
    }
    sideCount = offGridCount;
    watermark = count;
    builtRadius = radius;
    movementBudget = budget;
    wideCells = cellsPerReach == 1.0;
    state = State::Built;
    ++buildCount;
    return true;
}

namespace {

void SetBits(const std::uint32_t* slots, std::int32_t count, std::uint64_t* bits,
             std::uint64_t* words) {
    for (std::int32_t k = 0; k < count; ++k) {
        const std::uint32_t slot = slots[k];
        bits[slot >> 6] |= std::uint64_t{1} << (slot & 63);
        words[slot >> 12] |= std::uint64_t{1} << ((slot >> 6) & 63);
    }
}

// What a query asks of every candidate, whichever list it comes from. The kept slots go to a
// short list, spilled into the bits whenever it runs full.
struct CandidateTest {
    float x;
    float y;
    std::uint32_t self;
    std::int64_t first;
    std::int64_t stride;
    std::uint32_t* found;
    std::uint64_t* bits;
    std::uint64_t* words;
    std::int32_t foundCount = 0;  // kept in a local while a loop runs: found may alias it
    bool spilled = false;

    // Without branches on the data, so that a scattered pile costs no mispredictions.
    template <bool kStrided>
    bool Keep(std::uint32_t slot, float sx, float sy, float threshold) const {
        // The attractor's differences; their squares and sum in float, four to a SIMD register,
        // within 2^-22 of the exact square, which the threshold leaves room for.
        const float dx = sx - x;
        const float dy = sy - y;
        const float squared = dx * dx + dy * dy;
        // NaN passes: the attractor acts on a source at a NaN distance.
        bool keep = !(squared > threshold) & (slot != self);
        if constexpr (kStrided) {
            const std::int64_t offset = static_cast<std::int64_t>(slot) - first;
            keep = keep & (offset >= 0) & (offset % stride == 0);
        }
        return keep;
    }

    void Spill(std::int32_t& n) {
        SetBits(found, n, bits, words);
        n = 0;
        spilled = true;
    }

    // A chunk at a time: first every entry's verdict, in a loop the compiler turns into SIMD,
    // then the kept slots appended to the list, which has room for a whole chunk.
    template <bool kStrided>
    void TestGrid(const GridEntries& entries, GridRun run, float threshold,
                  std::uint32_t watermark) {
        constexpr std::uint32_t kChunk = 32;
        static_assert(kChunk <= kFoundCapacity);
        std::int32_t n = foundCount;
        // A short run is quicker one by one.
        if (run.end - run.begin < 8) {
            for (std::uint32_t k = run.begin; k < run.end; ++k) {
                const std::uint32_t slot = entries.slot[k];
                found[n] = slot;
                n += Keep<kStrided>(slot, entries.x[k], entries.y[k], threshold) &
                     (slot < watermark);
                if (n == kFoundCapacity) {
                    Spill(n);
                }
            }
            foundCount = n;
            return;
        }
        for (std::uint32_t start = run.begin; start < run.end; start += kChunk) {
            const std::uint32_t m = std::min(kChunk, run.end - start);
            const float* xs = entries.x + start;
            const float* ys = entries.y + start;
            const std::uint32_t* slots = entries.slot + start;
            std::int32_t keep[kChunk];
            for (std::uint32_t k = 0; k < m; ++k) {
                // Slots from the watermark on are not live or are on the side list.
                keep[k] =
                    Keep<kStrided>(slots[k], xs[k], ys[k], threshold) & (slots[k] < watermark);
            }
            if (n > kFoundCapacity - static_cast<std::int32_t>(kChunk)) {
                Spill(n);
            }
            for (std::uint32_t k = 0; k < m; ++k) {
                found[n] = slots[k];
                n += keep[k];
            }
        }
        foundCount = n;
    }

    template <bool kStrided>
    void TestCurrent(const Particle* particles, std::uint32_t from, std::uint32_t to,
                     const std::uint32_t* slots, float threshold) {
        std::int32_t n = foundCount;
        for (std::uint32_t k = from; k < to; ++k) {
            const std::uint32_t slot = slots != nullptr ? slots[k] : k;
            const Vector2 p = particles[slot].position;
            found[n] = slot;
            n += Keep<kStrided>(slot, p.x, p.y, threshold) ? 1 : 0;
            if (n == kFoundCapacity) {
                Spill(n);
            }
        }
        foundCount = n;
    }
};

// The square of a reach, enlarged for every rounding between it and the attractor's float
// distance (a source at a float distance of at most maxRange lies within maxRange (1 + 2^-19)
// of the point), for the float square of the filter (2^-20 more), and for the rounding to
// float (2^-24); the absolute term covers the roundings near zero. Infinite past the float
// range: then only the walk's own test decides.
float ThresholdFor(double reach) {
    const double enlarged = reach * (1.0 + 0x1p-18);
    return static_cast<float>((enlarged * enlarged + 0x1p-100) * (1.0 + 0x1p-20));
}

template <bool kStrided>
void TestAll(CandidateTest& test, const GridEntries& entries, const GridRun* runs,
             std::int32_t runCount, std::uint32_t watermark, const Particle* particles,
             const std::uint32_t* side, std::int32_t sideCount, std::int32_t count,
             float threshold) {
    for (std::int32_t r = 0; r < runCount; ++r) {
        test.TestGrid<kStrided>(entries, runs[r], threshold, watermark);
    }
    // The side list and the slots appended since the build, read from the pool.
    test.TestCurrent<kStrided>(particles, 0, static_cast<std::uint32_t>(sideCount), side,
                               threshold);
    test.TestCurrent<kStrided>(particles, watermark, static_cast<std::uint32_t>(count), nullptr,
                               threshold);
}

}  // namespace

bool NeighbourIndex::Collect(const Particle* particles, std::int32_t count, const Query& query) {
    if (state == State::Off || state == State::Disabled) {
        return false;
    }
    count = std::clamp(count, 0, capacity);
    radiusThisStep = std::max(radiusThisStep, query.maxRange);
    if (state == State::Built && (query.maxRange > builtRadius || count < watermark ||
                                  sideCount + (count - watermark) > kSideCapacity)) {
        state = State::Stale;
    }
    if (state == State::Stale &&
        !Rebuild(particles, count, std::max({query.maxRange, builtRadius, radiusLastStep}))) {
        return false;
    }
    // A source within range now was within the movement budget of that at the build, which
    // placed it in its cell.
    const double reach = static_cast<double>(query.maxRange) * (1.0 + 0x1p-18) + movementBudget;
    GridCell low;
    GridCell high;
    if (wideCells) {
        // The 3 by 3 block around the point's cell, the same for every reach: the forces of one
        // particle share it.
        GridCell cell;
        if (!grid.CellOf(query.point, cell)) {
            return false;
        }
        low = GridCell{cell.x - 1, cell.y - 1};
        high = GridCell{cell.x + 1, cell.y + 1};
    } else if (!grid.CellsAround(query.point, reach, low, high)) {
        return false;
    }
    const Block* block = BlockOf(low, high);
    if (block == nullptr) {
        return false;
    }
    static_assert(Found::kCapacity == kFoundCapacity);
    CandidateTest test{query.point.x,
                       query.point.y,
                       query.self < 0 ? kNone : static_cast<std::uint32_t>(query.self),
                       query.first,
                       query.stride,
                       found.slots,
                       candidateBits.get(),
                       candidateWords.get()};
    // The grid's entries hold the listed particles' current positions.
    const float threshold = ThresholdFor(static_cast<double>(query.maxRange));
    const auto testAll = query.stride != 1 || query.first != 0 ? TestAll<true> : TestAll<false>;
    testAll(test, grid.Entries(), block->runs, block->runCount,
            static_cast<std::uint32_t>(watermark), particles, side.get(), sideCount, count,
            threshold);
    found.count = test.foundCount;
    found.spilled = test.spilled;
    ++answeredCount;
    return true;
}

const NeighbourIndex::Block* NeighbourIndex::BlockOf(GridCell low, GridCell high) {
    for (const std::int32_t b : {recentBlock, 1 - recentBlock}) {
        const Block& block = blocks[b];
        if (block.build == buildCount && block.low.x == low.x && block.low.y == low.y &&
            block.high.x == high.x && block.high.y == high.y) {
            recentBlock = b;
            return &block;
        }
    }
    // Blocks are a few cells across (the cells are at least half the widest reach); a wider one
    // would come from a rounding at the edge of the plane, and the walk answers it.
    if (high.x - low.x >= 16 || high.y - low.y >= Block::kMaxRuns / 2) {
        return nullptr;
    }
    recentBlock = 1 - recentBlock;
    Block& block = blocks[recentBlock];
    std::int32_t n = 0;
    for (std::int32_t y = low.y; y <= high.y; ++y) {
        n += grid.RowRuns(y, low.x, high.x, block.runs + n);
    }
    block.runCount = n;
    block.low = low;
    block.high = high;
    block.build = buildCount;
    return &block;
}

std::int32_t NeighbourIndex::SortFound() {
    std::uint32_t* slots = found.slots;
    for (std::int32_t k = 1; k < found.count; ++k) {
        const std::uint32_t slot = slots[k];
        std::int32_t at = k;
        for (; at > 0 && slots[at - 1] > slot; --at) {
            slots[at] = slots[at - 1];
        }
        slots[at] = slot;
    }
    // A slot can come twice: rows of one block may share buckets, and a slot on the side list
    // may still have its old grid entry.
    std::int32_t n = 0;
    for (std::int32_t k = 0; k < found.count; ++k) {
        if (n == 0 || slots[k] != slots[n - 1]) {
            slots[n++] = slots[k];
        }
    }
    found.count = 0;
    return n;
}

void NeighbourIndex::SpillFound() {
    SetBits(found.slots, found.count, candidateBits.get(), candidateWords.get());
    found.count = 0;
}

std::size_t NeighbourIndex::MemoryBytes() const {
    if (!marks) {
        return grid.MemoryBytes();
    }
    const std::size_t words = (static_cast<std::size_t>(capacity) + 63) / 64;
    return grid.MemoryBytes() + static_cast<std::size_t>(capacity) * sizeof(std::uint8_t) +
           kSideCapacity * sizeof(std::uint32_t) +
           (words + static_cast<std::size_t>(candidateWordsCount)) * sizeof(std::uint64_t);
}

}  // namespace nimbrel
