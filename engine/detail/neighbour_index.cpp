#include <nimbrel/engine/detail/neighbour_index.h>

#include <nimbrel/engine/detail/candidate_filter.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace nimbrel::detail {

namespace {

// Particles per cell, on average over the pool's bounding box, below which the grid lists each
// particle in its own cell only: then a block holds few, and nine listings would cost more to
// build than they save.
constexpr double kCellsBelowPerCell = 1.0;

// Rebuilds in one step: a build costs about as much as a few walks over every particle, and an
// index that rebuilds more often than this would make the step slower than walking.
constexpr std::int32_t kRebuildsAnyway = 16;
constexpr std::int32_t kParticlesPerRebuild = 8;

// A source the attractor acts on lies within its range, as the attractor rounds distances;
// exactly, at most 2^-22 farther, which this covers with room to spare.
constexpr double kDistanceMargin = 0x1p-18;
// Cells a little wider than the reach, for the roundings of numbering a position's cell.
constexpr double kCellMargin = 0x1p-10;

}  // namespace

NeighbourIndex::NeighbourIndex(std::int32_t capacity)
    : grid(capacity), capacity(std::max(capacity, 0)), moves(capacity) {}

void NeighbourIndex::BeginStep() {
    ++generation;
    if (state != State::Broken) {
        state = State::Stale;
    }
    rebuildsThisStep = 0;
    radiusLastStep = radiusThisStep;
    radiusThisStep = 0.0f;
    builtRadius = 0.0f;
}

void NeighbourIndex::EndStep() {
    ++generation;
    builtAtEnd = state == State::Built;
    if (state != State::Broken) {
        state = State::Off;
    }
}

void NeighbourIndex::NoteMovedWhileBuilt(std::int32_t slot, Vector2 to) {
    if (!moves.Moved(slot, to)) {
        state = State::Stale;
    }
}

void NeighbourIndex::NoteRemoved(std::int32_t slot, std::int32_t newCount, Vector2 position) {
    ++generation;
    if (state == State::Built && !moves.Removed(slot, newCount, position)) {
        state = State::Stale;
    }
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
    if (rebuildsThisStep >= kRebuildsAnyway + count / kParticlesPerRebuild) {
        state = State::Disabled;
        return false;
    }
    ++rebuildsThisStep;
    ++generation;
    const double budget = ParticleMoves::PlanBudget(particles, count, radius);
    // Cells as wide as the widest reach: the 3 by 3 block around a point's cell holds every
    // particle that lay within reach of it at the build.
    const double reach = static_cast<double>(radius) * (1.0 + kDistanceMargin) + budget;
    const double cellSize = reach * (1.0 + kCellMargin);
    if (!(cellSize > 0.0 && cellSize < std::numeric_limits<double>::infinity())) {
        state = State::Disabled;
        return false;
    }
    std::int32_t offGridCount = 0;
    try {
        if (!moves.Allocated()) {
            moves.Allocate();
            sideMerge.Allocate(kSideCapacity);
            batchSlots.reset(new std::uint32_t[kBatch]);
            batchPoints.reset(new Vector2[kBatch]);
            batchGeometry.reset(new float[3 * kBatch]);
            previous = std::make_unique<QueryCache>();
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
        offGridCount = grid.Build(particles, count, bounds, cellSize, layout, moves.SideBuffer(),
                                  kSideCapacity);
    } catch (const std::bad_alloc&) {
        // The step cannot fail: without an index every query walks the whole pool.
        state = State::Broken;
        return false;
    }
    if (offGridCount < 0) {
        state = State::Disabled;
        return false;
    }
    moves.Start(particles, count, offGridCount, budget);
    builtRadius = radius;
    state = State::Built;
    ++buildCount;
    return true;
}

std::string NeighbourIndex::Validate(const Particle* particles, std::int32_t count) const {
    if (!(state == State::Built || (state == State::Off && builtAtEnd))) {
        return {};
    }
    const std::int32_t watermark = moves.Watermark();
    if (watermark > count || count > capacity) {
        return "watermark " + std::to_string(watermark) + " above the live count " +
               std::to_string(count);
    }
    const std::uint32_t* side = moves.Side();
    std::int32_t offGrid = 0;
    for (std::int32_t k = 0; k < moves.SideCount(); ++k) {
        if ((k > 0 && side[k] <= side[k - 1]) || side[k] >= static_cast<std::uint32_t>(watermark) ||
            !moves.OffGrid(static_cast<std::int32_t>(side[k]))) {
            return "side list entry " + std::to_string(k) + " (slot " + std::to_string(side[k]) +
                   ") out of order, past the watermark or not off the grid";
        }
    }
    if (!grid.InSlotOrder()) {
        return "a list of the grid is out of slot order";
    }
    const Vector2* current = moves.Current();
    const std::uint32_t* entries = grid.Entries();
    for (std::int32_t slot = 0; slot < watermark; ++slot) {
        const std::string at = "slot " + std::to_string(slot) + ": ";
        if (std::bit_cast<std::uint64_t>(current[slot]) !=
            std::bit_cast<std::uint64_t>(particles[slot].position)) {
            return at + "the index has it elsewhere than the pool";
        }
        if (moves.OffGrid(slot)) {
            ++offGrid;
            continue;
        }
        if (!moves.WithinBudget(moves.Listed()[slot], current[slot])) {
            return at + "moved past the budget of where the grid lists it";
        }
        GridCell cell;
        if (!grid.CellOf(moves.Listed()[slot], cell)) {
            return at + "listed, but where it was at the build has no cell";
        }
        GridRun runs[6];
        std::int32_t runCount = 1;
        if (layout == NeighbourGrid::Layout::Blocks) {
            runs[0] = grid.BlockAround(cell);
        } else {
            runCount = grid.BlockRuns(cell, runs);
        }
        std::int32_t listings = 0;
        for (std::int32_t r = 0; r < runCount; ++r) {
            for (std::uint32_t e = runs[r].begin; e < runs[r].end; ++e) {
                listings += entries[e] == static_cast<std::uint32_t>(slot) ? 1 : 0;
            }
        }
        // Hashed rows of a cells block may share a bucket: then a run lists it again.
        if (listings == 0 || (layout == NeighbourGrid::Layout::Blocks && listings > 1)) {
            return at + "listed " + std::to_string(listings) +
                   " times in the block around its cell";
        }
    }
    if (offGrid != moves.SideCount()) {
        return std::to_string(offGrid) + " particles off the grid, " +
               std::to_string(moves.SideCount()) + " on the side list";
    }
    return {};
}

std::size_t NeighbourIndex::MemoryBytes() const {
    if (!moves.Allocated()) {
        return grid.MemoryBytes();
    }
    return grid.MemoryBytes() + moves.MemoryBytes() +
           kSideCapacity * (sizeof(std::uint32_t) + sizeof(Vector2)) +
           kBatch * (sizeof(std::uint32_t) + sizeof(Vector2) + 3 * sizeof(float)) +
           sizeof(QueryCache);
}

}  // namespace nimbrel::detail
