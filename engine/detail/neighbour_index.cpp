#include <nimbrel/engine/detail/neighbour_index.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nimbrel::detail {

namespace {

// Per-slot marks for the slots below the watermark.
constexpr std::uint8_t kOnGrid = 0;   // where the grid put it
constexpr std::uint8_t kOffGrid = 1;  // on the side list; its grid entries are stale
constexpr std::uint8_t kMoved = 2;    // within the budget of where the grid lists it

// Movement budgets come from a ladder of quarter octaves from 1/16 pixel up: level L stands for
// 2^(L / 4) * (1 + (L % 4 + 1) / 4) / 16 pixels. Faster particles go to the side list.
constexpr std::int32_t kBudgetLevels = 64;

// Particles per cell, on average over the pool's bounding box, below which the grid lists each
// particle in its own cell only: then a block holds few, and nine listings would cost more to
// build than they save.
constexpr double kCellsBelowPerCell = 1.0;
// Builds that keep listing blocks after a query found a crowded block of cells.
constexpr std::int32_t kBlocksSteps = 16;

// Particles the budget may leave out, expecting them on the side list.
constexpr std::int32_t kFastAllowance = 32;
// Grid entries filtered at a time, and velocities read at a time for the budget.
constexpr std::uint32_t kChunk = 64;

constexpr double LevelBudget(std::int32_t level) {
    double octave = 1.0 / 16.0;
    for (std::int32_t k = 0; k < level >> 2; ++k) {
        octave *= 2.0;
    }
    return octave * (1.0 + static_cast<double>((level & 3) + 1) / 4.0);
}

// The level for the movement predicted from a velocity: the speed with room for some
// acceleration and for the push that a pile at rest gets from its own forces, and the lowest
// level whose budget is at least that; kBudgetLevels when there is none, or it is not finite.
// It only sizes the cells (every movement is checked against the budget taken), so it is
// estimated in float, without branches.
inline std::uint8_t PredictedLevel(Vector2 velocity) {
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
    const float distance = speed * 1.125f + 0.375f;
    // Exponent and top two mantissa bits of 16 * distance (at least 6): its quarter octave.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(distance * 16.0f);
    const std::uint32_t level = 4 * ((bits >> 23) - 127) + ((bits >> 21) & 3u);
    constexpr auto kTop = static_cast<float>(LevelBudget(kBudgetLevels - 1));
    return static_cast<std::uint8_t>(distance < kTop ? level : kBudgetLevels);
}

}  // namespace

NeighbourIndex::NeighbourIndex(std::int32_t capacity)
    : grid(capacity), capacity(std::max(capacity, 0)) {}

void NeighbourIndex::BeginStep() {
    ++generation;
    state = broken ? State::Disabled : State::Stale;
    rebuildsThisStep = 0;
    radiusLastStep = radiusThisStep;
    radiusThisStep = 0.0f;
    builtRadius = 0.0f;
}

void NeighbourIndex::EndStep() {
    ++generation;
    state = State::Off;
}

void NeighbourIndex::NoteMoved(std::int32_t slot, Vector2 to) {
    ++generation;
    if (state != State::Built || slot < 0 || slot >= watermark) {
        return;
    }
    const Vector2 at = current[slot];
    current[slot] = to;
    if (marks[slot] == kOffGrid ||
        std::bit_cast<std::uint64_t>(at) == std::bit_cast<std::uint64_t>(to)) {
        return;
    }
    // Where the grid lists it is known only until it first moves: a second move in one step
    // (never made by the emitter's own step) takes it off the grid.
    if (marks[slot] == kMoved) {
        TakeOffGrid(slot);
        return;
    }
    // The straight-line distance from the listing: a query reaches the same distance in every
    // direction, and leaves room for the budget.
    const double dx = static_cast<double>(to.x) - static_cast<double>(at.x);
    const double dy = static_cast<double>(to.y) - static_cast<double>(at.y);
    if (dx * dx + dy * dy <= movementBudget * movementBudget) {
        marks[slot] = kMoved;
        return;
    }
    TakeOffGrid(slot);
}

void NeighbourIndex::NoteRemoved(std::int32_t slot, std::int32_t newCount, Vector2 position) {
    ++generation;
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
    if (slot >= 0 && slot < watermark) {
        current[slot] = position;
        if (marks[slot] != kOffGrid) {
            TakeOffGrid(slot);
        }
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
    // Predict this step's movement from the last one's, and take the lowest budget that leaves
    // at most kFastAllowance particles out. Particles are counted per level in four tables, so
    // that the counts of particles at the same level need not wait for each other.
    std::int32_t perLevel[4][kBudgetLevels + 1] = {};
    std::uint8_t levels[kChunk];
    for (std::int32_t start = 0; start < count; start += static_cast<std::int32_t>(kChunk)) {
        const auto n = std::min(static_cast<std::int32_t>(kChunk), count - start);
        const Particle* chunk = particles + start;
        for (std::int32_t k = 0; k < n; ++k) {
            levels[k] = PredictedLevel(chunk[k].velocity);
        }
        for (std::int32_t k = 0; k < n; ++k) {
            ++perLevel[k & 3][levels[k]];
        }
    }
    // With the budget of level L, the particles of the levels above L are left out.
    const auto at = [&](std::int32_t level) {
        return perLevel[0][level] + perLevel[1][level] + perLevel[2][level] + perLevel[3][level];
    };
    std::int32_t level = kBudgetLevels - 1;
    std::int32_t leftOut = at(kBudgetLevels);
    while (level > 0 && leftOut + at(level) <= kFastAllowance) {
        leftOut += at(level);
        --level;
    }
    // Wider cells cost every query; past this a fast particle is cheaper on the side list.
    const double widest = 2.0 * static_cast<double>(radius) + 1.0;
    return std::min(LevelBudget(level), widest);
}

double NeighbourIndex::ParticlesPerCell(const GridBounds& bounds, std::int32_t count,
                                        double cellSize) {
    // The box of the particles the grid can bin stands for the area they fill.
    const double area =
        (static_cast<double>(bounds.high.x) - static_cast<double>(bounds.low.x) + cellSize) *
        (static_cast<double>(bounds.high.y) - static_cast<double>(bounds.low.y) + cellSize);
    return static_cast<double>(count) * cellSize * cellSize / area;
}

bool NeighbourIndex::Rebuild(const Particle* particles, std::int32_t count, float radius) {
    // Rebuilding costs about as much as a few walks over every particle: never more often
    // than would make the step slower than those walks.
    if (broken || rebuildsThisStep >= 16 + count / 8) {
        state = State::Disabled;
        return false;
    }
    ++rebuildsThisStep;
    ++generation;
    const double budget = MovementBudget(particles, count, radius);
    // Cells as wide as the widest reach: the 3 by 3 block around a point's cell holds every
    // particle that lay within reach of it at the build.
    const double reach = static_cast<double>(radius) * (1.0 + 0x1p-18) + budget;
    const double cellSize = reach * (1.0 + 0x1p-10);
    if (!(cellSize > 0.0 && cellSize < std::numeric_limits<double>::infinity())) {
        state = State::Disabled;
        return false;
    }
    std::int32_t offGridCount = 0;
    try {
        if (!marks) {
            marks.reset(new std::uint8_t[static_cast<std::size_t>(capacity)]);
            current.reset(new Vector2[static_cast<std::size_t>(capacity)]);
            // Room to read past the last, as the grid's entries have.
            side.reset(new std::uint32_t[kSideCapacity + NeighbourGrid::kPadding]());
            sideFound.reset(new std::uint32_t[kSideCapacity]);
            sidePoints.reset(new Vector2[kSideCapacity]);
            batchSlots.reset(new std::uint32_t[kBatch]);
            batchPoints.reset(new Vector2[kBatch]);
            batchGeometry.reset(new float[3 * kBatch]);
            previous = std::make_unique<Previous>();
        }
        const GridBounds bounds =
            GridBounds::Of(particles, count, NeighbourGrid::CoordinateLimit(cellSize));
        layout =
            blocksForSteps > 0 || ParticlesPerCell(bounds, count, cellSize) >= kCellsBelowPerCell
                ? NeighbourGrid::Layout::Blocks
                : NeighbourGrid::Layout::Cells;
        if (blocksForSteps > 0) {
            --blocksForSteps;
        }
        offGridCount =
            grid.Build(particles, count, bounds, cellSize, layout, side.get(), kSideCapacity);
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
    for (std::int32_t k = 0; k < count; ++k) {
        current[k] = particles[k].position;
    }
    for (std::int32_t k = 0; k < offGridCount; ++k) {
        marks[side[k]] = kOffGrid;
    }
    sideCount = offGridCount;
    watermark = count;
    builtRadius = radius;
    movementBudget = budget;
    state = State::Built;
    ++buildCount;
    return true;
}

namespace {

// The square of a reach, enlarged for every rounding between it and the attractor's float
// distance (a source at a float distance of at most maxRange lies within maxRange (1 + 2^-19)
// of the point), for the float square of the filter (2^-20 more), and for the rounding to
// float (2^-24); the absolute term covers the roundings near zero. Infinite past the float
// range: then only the walk's own test decides.
float ThresholdFor(double reach) {
    const double enlarged = reach * (1.0 + 0x1p-18);
    return static_cast<float>((enlarged * enlarged + 0x1p-100) * (1.0 + 0x1p-20));
}

// What a query asks of every candidate, whichever list it comes from.
struct Probe {
    float x;
    float y;
    float threshold;  // squared distance
    std::uint32_t self;
    std::int64_t first;
    std::int64_t stride;
};

// Without branches on the data, so that a scattered pile costs no mispredictions.
inline bool Near(const Probe& probe, float sx, float sy) {
    // The attractor's differences; their squares and sum in float, four to a SIMD register,
    // within 2^-22 of the exact square, which the threshold leaves room for.
    const float dx = sx - probe.x;
    const float dy = sy - probe.y;
    const float squared = dx * dx + dy * dy;
    // NaN passes: the attractor acts on a source at a NaN distance.
    return !(squared > probe.threshold);
}

// Whether slot is a source of the walk.
template <bool kStrided>
bool IsSource(const Probe& probe, std::uint32_t slot) {
    bool source = slot != probe.self;
    if constexpr (kStrided) {
        const std::int64_t offset = static_cast<std::int64_t>(slot) - probe.first;
        source = source & (offset >= 0) & (offset % probe.stride == 0);
    }
    return source;
}

template <bool kStrided>
bool Keep(const Probe& probe, std::uint32_t slot, float sx, float sy) {
    // Both worked out: no branch between them.
    const bool near = Near(probe, sx, sy);
    const bool source = IsSource<kStrided>(probe, slot);
    return near & source;
}

// Verdicts (bytes of 0 or 1) eight at a time into a bit mask: the multiplication moves byte j's
// bit to bit 56 + j without carries.
std::uint64_t MaskOf(const std::uint8_t (&keep)[kChunk]) {
    std::uint64_t mask = 0;
    for (std::uint32_t k = 0; k < kChunk; k += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, keep + k, sizeof eight);
        mask |= ((eight * 0x0102040810204080ull) >> 56) << k;
    }
    return mask;
}

// Bit k set where the source slots[k] (k below m, at most kChunk) is near at its current
// position, and with kSlotTests also a source of an unstrided walk below watermark. In x86 code
// four at a time, gathered into SIMD registers, up to three past m: the grid's entries leave
// room for that.
template <bool kSlotTests>
std::uint64_t NearMask(const Probe& probe, const std::uint32_t* slots, std::uint32_t m,
                       const Vector2* current, std::uint32_t watermark) {
    static_assert(kChunk <= 64 && NeighbourGrid::kPadding >= 3);
    std::uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128 x = _mm_set1_ps(probe.x);
    const __m128 y = _mm_set1_ps(probe.y);
    const __m128 threshold = _mm_set1_ps(probe.threshold);
    // Slots and the watermark are below 2^31: signed comparisons order them.
    const __m128i self = _mm_set1_epi32(static_cast<std::int32_t>(probe.self));
    const __m128i mark = _mm_set1_epi32(static_cast<std::int32_t>(watermark));
    const std::uint32_t* s = slots;
    for (std::uint32_t k = 0; k < m; k += 4, s += 4) {
        // The x and y of two sources in each register, then the four x and the four y.
        __m128 low = _mm_setzero_ps();
        __m128 high = _mm_setzero_ps();
        low = _mm_loadl_pi(low, reinterpret_cast<const __m64*>(current + s[0]));
        low = _mm_loadh_pi(low, reinterpret_cast<const __m64*>(current + s[1]));
        high = _mm_loadl_pi(high, reinterpret_cast<const __m64*>(current + s[2]));
        high = _mm_loadh_pi(high, reinterpret_cast<const __m64*>(current + s[3]));
        const __m128 dx = _mm_sub_ps(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)), x);
        const __m128 dy = _mm_sub_ps(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)), y);
        const __m128 squared = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
        // Not greater: NaN passes, as in Near.
        __m128 keep = _mm_cmpngt_ps(squared, threshold);
        if constexpr (kSlotTests) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i other =
                _mm_andnot_si128(_mm_cmpeq_epi32(four, self), _mm_cmplt_epi32(four, mark));
            keep = _mm_and_ps(keep, _mm_castsi128_ps(other));
        }
        const auto bits = static_cast<std::uint32_t>(_mm_movemask_ps(keep));
        mask |= static_cast<std::uint64_t>(bits) << k;
    }
    return m == 64 ? mask : mask & ((std::uint64_t{1} << m) - 1);
#else
    for (std::uint32_t k = 0; k < m; ++k) {
        const Vector2 p = current[slots[k]];
        bool keep = Near(probe, p.x, p.y);
        if constexpr (kSlotTests) {
            keep = keep & IsSource<false>(probe, slots[k]) & (slots[k] < watermark);
        }
        mask |= static_cast<std::uint64_t>(keep ? 1 : 0) << k;
    }
    return mask;
#endif
}

// Filters the sources slots[0] to slots[m - 1] (m at most kChunk), entries of the grid, into
// out with their current positions: first every entry's distance (and for an unstrided walk its
// slot), then the strided walk's near ones' slots tested (few are near) and the kept ones
// appended. Slots from the watermark on are not live or are on the side list.
template <bool kStrided>
std::int32_t FilterChunk(const Probe& probe, const std::uint32_t* slots, std::uint32_t m,
                         std::uint32_t watermark, const Vector2* current, std::uint32_t* out,
                         Vector2* outPoints) {
    std::int32_t n = 0;
    for (std::uint64_t near = NearMask<!kStrided>(probe, slots, m, current, watermark); near != 0;
         near &= near - 1) {
        const std::uint32_t slot = slots[std::countr_zero(near)];
        out[n] = slot;
        outPoints[n] = current[slot];
        if constexpr (kStrided) {
            n += (IsSource<kStrided>(probe, slot) & (slot < watermark)) ? 1 : 0;
        } else {
            ++n;
        }
    }
    return n;
}

std::int32_t FilterChunk(bool strided, const Probe& probe, const std::uint32_t* slots,
                         std::uint32_t m, std::uint32_t watermark, const Vector2* current,
                         std::uint32_t* out, Vector2* outPoints) {
    return strided ? FilterChunk<true>(probe, slots, m, watermark, current, out, outPoints)
                   : FilterChunk<false>(probe, slots, m, watermark, current, out, outPoints);
}

// Filters the previous query's candidates slots[next] to slots[end - 1], at points[next] to
// points[end - 1], into out, at most NeighbourIndex::kBatch: first every candidate's distance,
// in a loop the compiler turns into SIMD, then the near ones appended.
std::int32_t FilterKept(const Probe& probe, const std::uint32_t* slots, const Vector2* points,
                        std::uint32_t& next, std::uint32_t end, std::uint32_t* out,
                        Vector2* outPoints) {
    std::uint32_t at = next;
    std::int32_t n = 0;
    if (end - at < 8) {
        // Too few for a chunk to pay (sparse pools).
        for (; at < end; ++at) {
            out[n] = slots[at];
            outPoints[n] = points[at];
            n += Keep<true>(probe, slots[at], points[at].x, points[at].y) ? 1 : 0;
        }
        next = at;
        return n;
    }
    while (at < end && n + static_cast<std::int32_t>(kChunk) <= NeighbourIndex::kBatch) {
        const std::uint32_t m = std::min(kChunk, end - at);
        const Vector2* chunk = points + at;
        std::uint8_t keep[kChunk] = {};
        for (std::uint32_t k = 0; k < m; ++k) {
            keep[k] = Near(probe, chunk[k].x, chunk[k].y);
        }
        for (std::uint64_t near = MaskOf(keep); near != 0; near &= near - 1) {
            const std::uint32_t k = at + static_cast<std::uint32_t>(std::countr_zero(near));
            out[n] = slots[k];
            outPoints[n] = points[k];
            n += IsSource<true>(probe, slots[k]) ? 1 : 0;
        }
        at += m;
    }
    next = at;
    return n;
}

// Tests the slots next to end - 1 of particles, appending the kept ones to out while fewer
// than limit are there. Returns the new number in out.
template <bool kStrided>
std::int32_t TestInPool(const Probe& probe, const Particle* particles, std::uint32_t& next,
                        std::uint32_t end, std::uint32_t* out, Vector2* outPoints, std::int32_t n,
                        std::int32_t limit) {
    // A local cursor: through the reference every turn would wait for the last one's store.
    std::uint32_t at = next;
    for (; at < end && n < limit; ++at) {
        const Vector2 p = particles[at].position;
        out[n] = at;
        outPoints[n] = p;
        n += Keep<kStrided>(probe, at, p.x, p.y) ? 1 : 0;
    }
    next = at;
    return n;
}

}  // namespace

bool NeighbourIndex::Begin(const Particle* particles, std::int32_t count, const Query& query) {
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
        c.handKept = previous->first == query.first && previous->stride == query.stride;
        c.filterKept = !c.handKept;
        c.keptNext = 0;
        ++answeredCount;
        return true;
    }
    GridCell cell;
    if (!grid.CellOf(query.point, cell)) {
        return false;
    }
    c.handKept = false;
    c.filterKept = false;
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
        if (sideCount == 0 && watermark == count) {
            // What the cells hold is the whole answer: kept and measured at once, then handed
            // over as kept.
            const std::int32_t n = FindInCells(cell, p.slots, p.points);
            if (n >= 0) {
                p.Pairs().Measure(query.point, p.points, n);
                p.size = static_cast<std::uint32_t>(n);
                c.handKept = true;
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
    const auto sideEnd = static_cast<std::uint32_t>(sideCount);
    const auto mark = static_cast<std::uint32_t>(watermark);
    std::int32_t found = 0;
    for (std::uint32_t begin = 0; begin < sideEnd; begin += kChunk) {
        const std::uint32_t m = std::min(kChunk, sideEnd - begin);
        found += FilterChunk(c.strided, now, side.get() + begin, m, mark, current.get(),
                             sideFound.get() + found, sidePoints.get() + found);
    }
    c.sideNext = 0;
    c.sideEnd = static_cast<std::uint32_t>(found);
    c.appendedNext = static_cast<std::uint32_t>(watermark);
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
        FilterChunk(c.strided, now, block, total, static_cast<std::uint32_t>(watermark),
                    current.get(), out, outPoints);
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
    if (c.handKept) {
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
    if (c.filterKept) {
        // The previous walk's candidates that are sources of this one, near at their current
        // positions.
        const Probe now{c.x, c.y, c.threshold, c.self, c.first, c.stride};
        const std::int32_t n =
            FilterKept(now, p.slots, p.points, c.keptNext, p.size, slots, points);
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
    static_assert(kBatch >= 2 * static_cast<std::int32_t>(kChunk) + kSideCapacity);
    Cursor& c = cursor;
    const std::uint32_t* entries = grid.Entries();
    const Probe now{c.x, c.y, c.threshold, c.self, c.first, c.stride};
    const auto mark = static_cast<std::uint32_t>(watermark);
    std::int32_t n = 0;
    // What the query found in the cells, all at once.
    if (c.cellsFound > 0) {
        n = MergeWithSide(cellsFound, cellsPoints, c.cellsFound, out, outPoints, n);
        c.cellsFound = 0;
    }
    // The grid's list, merged with the side list's candidates: a chunk of the list and the side
    // candidates below its kept slots at a time, while a whole chunk has room.
    while (c.list.begin < c.list.end && n <= static_cast<std::int32_t>(kChunk)) {
        const std::uint32_t m = std::min(kChunk, c.list.end - c.list.begin);
        if (c.sideNext == c.sideEnd) {
            n += FilterChunk<kStrided>(now, entries + c.list.begin, m, mark, current.get(), out + n,
                                       outPoints + n);
        } else {
            std::uint32_t kept[kChunk];
            Vector2 keptPoints[kChunk];
            const std::int32_t keptCount = FilterChunk<kStrided>(
                now, entries + c.list.begin, m, mark, current.get(), kept, keptPoints);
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

std::size_t NeighbourIndex::MemoryBytes() const {
    if (!marks) {
        return grid.MemoryBytes();
    }
    return grid.MemoryBytes() +
           static_cast<std::size_t>(capacity) * (sizeof(std::uint8_t) + sizeof(Vector2)) +
           kSideCapacity * (2 * sizeof(std::uint32_t) + sizeof(Vector2)) +
           NeighbourGrid::kPadding * sizeof(std::uint32_t) +
           kBatch * (sizeof(std::uint32_t) + sizeof(Vector2) + 3 * sizeof(float)) +
           sizeof(Previous);
}

}  // namespace nimbrel::detail
