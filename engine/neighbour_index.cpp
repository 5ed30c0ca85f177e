#include "engine/neighbour_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

namespace nimbrel {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Per-slot marks for the slots below the watermark.
constexpr std::uint8_t kOnGrid = 0;     // where the grid put it
constexpr std::uint8_t kOffGrid = 1;    // on the side list; its grid entries are stale
constexpr std::uint8_t kMovedOnce = 2;  // moved once since the build, within the budget

// Movement budgets come from a ladder of quarter octaves from 1/16 pixel up: level L stands for
// 2^(L / 4) * (1 + (L % 4 + 1) / 4) / 16 pixels. Faster particles go to the side list.
constexpr std::int32_t kBudgetLevels = 64;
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
    if (state != State::Built || slot < 0 || slot >= watermark || offGrid[slot] == kOffGrid) {
        return;
    }
    // The straight-line distance: a query reaches the same distance in every direction.
    const double dx = static_cast<double>(to.x) - static_cast<double>(from.x);
    const double dy = static_cast<double>(to.y) - static_cast<double>(from.y);
    // A second movement would need the two distances summed; it cannot happen within one step.
    if (offGrid[slot] == kOnGrid && dx * dx + dy * dy <= movedSquaredLimit) {
        offGrid[slot] = kMovedOnce;
        return;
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
    if (slot >= 0 && slot < watermark && offGrid[slot] != kOffGrid) {
        TakeOffGrid(slot);
    }
}

void NeighbourIndex::TakeOffGrid(std::int32_t slot) {
    if (sideCount == kSideCapacity) {
        state = State::Stale;
        return;
    }
    offGrid[slot] = kOffGrid;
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
    // Predict this step's movement from the last one's, with room for some acceleration, and
    // take the lowest budget that leaves at most kFastAllowance particles out.
    std::int32_t perLevel[kBudgetLevels + 1] = {};
    for (std::int32_t k = 0; k < count; ++k) {
        const Vector2 v = particles[k].velocity;
        const double speed = std::sqrt(static_cast<double>(v.x) * static_cast<double>(v.x) +
                                       static_cast<double>(v.y) * static_cast<double>(v.y));
        ++perLevel[LevelOf(speed * 1.125 + 0.125)];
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

bool NeighbourIndex::Rebuild(const Particle* particles, std::int32_t count, float radius) {
    // Rebuilding costs about as much as a few walks over every particle: never more often
    // than would make the step slower than those walks.
    if (broken || rebuildsThisStep >= 16 + count / 8) {
        state = State::Disabled;
        return false;
    }
    ++rebuildsThisStep;
    const double budget = MovementBudget(particles, count, radius);
    // Cells just wider than a query's reach plus the budget, with room for every rounding
    // between a float distance and the cell numbers.
    const double cellSize =
        (static_cast<double>(radius) * (1.0 + 0x1p-18) + budget) * (1.0 + 0x1p-10);
    if (!(cellSize > 0.0 && cellSize < std::numeric_limits<double>::infinity())) {
        state = State::Disabled;
        return false;
    }
    std::int32_t offGridCount = 0;
    try {
        if (!offGrid) {
            offGrid.reset(new std::uint8_t[static_cast<std::size_t>(capacity)]);
            side.reset(new std::uint32_t[kSideCapacity]);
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
    std::fill(offGrid.get(), offGrid.get() + count, kOnGrid);
    for (std::int32_t k = 0; k < offGridCount; ++k) {
        offGrid[side[k]] = kOffGrid;
    }
    sideCount = offGridCount;
    watermark = count;
    builtRadius = radius;
    movedSquaredLimit = budget * budget;
    state = State::Built;
    ++buildCount;
    return true;
}

bool NeighbourIndex::Start(const Particle* particles, std::int32_t count, const Query& query) {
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
    GridCell cell;
    if (!grid.CellOf(query.point, cell)) {
        return false;
    }

    queryParticles = particles;
    queryX = query.point.x;
    queryY = query.point.y;
    // Accepts every source whose float distance, as the attractor computes it, is at most
    // maxRange: the squared distance of such a source is at most maxRange^2 (1 + 2^-21), and
    // the absolute term covers the roundings near zero.
    const double reach = static_cast<double>(query.maxRange) * (1.0 + 0x1p-19);
    queryThreshold = reach * reach + 0x1p-100;
    querySelf = query.self < 0 ? kNone : static_cast<std::uint32_t>(query.self);
    queryFirst = query.first;
    queryStride = query.stride;
    queryWatermark = static_cast<std::uint32_t>(watermark);
    lastCandidate = kNone;

    runCount = 0;
    const auto addRun = [this](const std::uint32_t* begin, const std::uint32_t* end,
                               bool checkGrid) {
        if (begin != end) {
            Run& run = runs[runCount++];
            run.next = begin;
            run.end = end;
            run.checkGrid = checkGrid;
            run.size = 0;
            run.at = 0;
        }
    };
    for (std::int32_t dy = -1; dy <= 1; ++dy) {
        const std::span<const std::uint32_t> row = grid.RowOfThree(GridCell{cell.x, cell.y + dy});
        addRun(row.data(), row.data() + row.size(), true);
    }
    // The slots appended since the build follow the side list, which stays below them.
    const std::int32_t appended = count - watermark;
    for (std::int32_t k = 0; k < appended; ++k) {
        side[sideCount + k] = static_cast<std::uint32_t>(watermark + k);
    }
    addRun(side.get(), side.get() + sideCount + appended, false);
    ++answeredCount;
    return true;
}

namespace {

// The filter of one chunk of a run: without branches on the data, so that a scattered pile
// costs no mispredictions.
template <bool kCheckGrid, bool kStrided>
std::int32_t FilterChunk(const std::uint32_t*& next, const std::uint32_t* end, std::uint32_t* out,
                         std::int32_t room, const Particle* particles, float x, float y,
                         double threshold, std::uint32_t self, std::uint32_t watermark,
                         std::int64_t first, std::int64_t stride) {
    const std::uint32_t* stop = end - next > room ? next + room : end;
    std::int32_t n = 0;
    for (; next != stop; ++next) {
        const std::uint32_t k = *next;
        const Vector2 q = particles[k].position;
        const float dx = q.x - x;
        const float dy = q.y - y;
        const double squared = static_cast<double>(dx) * static_cast<double>(dx) +
                               static_cast<double>(dy) * static_cast<double>(dy);
        // NaN passes: the attractor acts on a source at a NaN distance.
        bool keep = !(squared > threshold) & (k != self);
        if constexpr (kCheckGrid) {
            // Slots from the watermark on are not live or are on the side run. A slot taken off
            // the grid is on the side run too; the merge drops the repeat.
            keep = keep & (k < watermark);
        }
        if constexpr (kStrided) {
            const std::int64_t offset = static_cast<std::int64_t>(k) - first;
            keep = keep & (offset >= 0) & (offset % stride == 0);
        }
        out[n] = k;
        n += keep ? 1 : 0;
    }
    return n;
}

}  // namespace

bool NeighbourIndex::Refill(Run& run) {
    const bool strided = queryStride != 1 || queryFirst != 0;
    while (run.next != run.end) {
        const auto filter = run.checkGrid
                                ? (strided ? FilterChunk<true, true> : FilterChunk<true, false>)
                                : (strided ? FilterChunk<false, true> : FilterChunk<false, false>);
        run.size = filter(run.next, run.end, run.candidates, 64, queryParticles, queryX, queryY,
                          queryThreshold, querySelf, queryWatermark, queryFirst, queryStride);
        run.at = 0;
        if (run.size > 0) {
            return true;
        }
    }
    return false;
}

std::int32_t NeighbourIndex::NextCandidates(std::uint32_t* out, std::int32_t room) {
    std::int32_t n = 0;
    while (n < room) {
        Run* from = nullptr;
        std::uint32_t lowest = kNone;
        for (std::int32_t r = 0; r < runCount; ++r) {
            Run& run = runs[r];
            if (run.at == run.size && !Refill(run)) {
                continue;
            }
            if (run.candidates[run.at] < lowest) {
                lowest = run.candidates[run.at];
                from = &run;
            }
        }
        if (from == nullptr) {
            break;
        }
        ++from->at;
        // A slot can come twice, from hash collisions; equal slots meet here one after another.
        if (lowest != lastCandidate) {
            lastCandidate = lowest;
            out[n++] = lowest;
        }
    }
    return n;
}

std::size_t NeighbourIndex::MemoryBytes() const {
    if (!offGrid) {
        return grid.MemoryBytes();
    }
    return grid.MemoryBytes() + static_cast<std::size_t>(capacity) * sizeof(std::uint8_t) +
           kSideCapacity * sizeof(std::uint32_t);
}

}  // namespace nimbrel
