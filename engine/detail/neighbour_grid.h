#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <nimbrel/engine/particle.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel::detail {

// A square cell of a NeighbourGrid, numbered from the origin: cell (x, y) covers the pixels from
// x * cellSize to (x + 1) * cellSize, and likewise down.
struct GridCell {
    std::int32_t x;
    std::int32_t y;
};

// The box that particles' positions span, leaving out those with a coordinate that is NaN or
// of magnitude limit or more; empty (low above high) for none.
struct GridBounds {
    Vector2 low;
    Vector2 high;

    static GridBounds Of(const Particle* particles, std::int32_t count, float limit);
};

// Entries begin to end - 1 of a grid.
struct GridRun {
    std::uint32_t begin;
    std::uint32_t end;
};

// A snapshot of an emitter's particles on a uniform grid of square cells, by slot in the pool
// (the particles' positions are the caller's to keep), in one of two layouts:
//  - Blocks: every cell lists the particles of the 3 by 3 block of cells around it, in ascending
//    slot order; every particle is listed nine times.
//  - Cells: every cell lists its own particles, in ascending slot order.
// Cells are hashed into a table of buckets sized for the capacity (sixteen consecutive cells of
// a row share one hash), so a list may hold particles of unrelated cells: callers filter by
// distance. When the occupied box of cells fits into the table, every cell of it has a bucket of
// its own, row by row.
class NeighbourGrid {
  public:
    // A grid for emitters of up to capacity particles. Allocates nothing until the first Build.
    explicit NeighbourGrid(std::int32_t capacity);

    // Bins the slots 0 to count - 1 of particles by their current positions, which bounds
    // (GridBounds::Of them) spans, into cells of cellSize pixels (finite and positive). A slot
    // whose cell cannot be numbered (a position that is not finite, or so far out that the cell
    // number would not fit) is not binned but written to offGrid, in ascending order, as long as it
    // fits into offGridCapacity entries. Returns the number of slots written to offGrid, or -1 when
    // they did not all fit. The first call allocates the grid for the capacity (and may throw
    // std::bad_alloc); later calls allocate nothing.
    enum class Layout { Blocks, Cells };
    std::int32_t Build(const Particle* particles, std::int32_t count, const GridBounds& bounds,
                       double cellSize, Layout layout, std::uint32_t* offGrid,
                       std::int32_t offGridCapacity);

    // The cell that contains point; false when its number would not fit, or point is not finite.
    bool CellOf(Vector2 point, GridCell& cell) const;
    // A coordinate magnitude from which on no point has a cell, with cells of cellSize pixels.
    static float CoordinateLimit(double cellSize);

    // Blocks: the entries that list every particle binned in the 3 by 3 block of cells around
    // cell, ascending by slot, each once. Only valid after a Build, for a cell from CellOf.
    GridRun BlockAround(GridCell cell) const;
    // Cells: writes the entries of the 3 by 3 block of cells around cell as runs, one for each
    // group of cells a row of it touches (boxed: for each row in the box), and returns their
    // number (0 to 6). Hashed rows may share buckets, so two rows' runs can list one particle
    // twice.
    std::int32_t BlockRuns(GridCell cell, GridRun* runs) const;

    // The slots the entries list. Every entry, also past the last listed one and kPadding more,
    // holds a slot below the capacity, so that a reader may read that far past any run. Valid
    // after a Build.
    const std::uint32_t* Entries() const { return entrySlot.get(); }

    // Whether every bucket lists its slots in strictly ascending order, as Build leaves them.
    bool InSlotOrder() const;

    // Bytes allocated for the capacity: nine 4-byte entries per particle and the bucket table.
    std::size_t MemoryBytes() const;

    static constexpr std::int32_t kListings = 9;
    static constexpr std::int32_t kPadding = 4;

  private:
    std::uint32_t GroupIndex(std::int32_t groupX, std::int32_t cellY) const;
    std::uint32_t BucketOf(std::int32_t cellX, std::int32_t cellY) const;
    // Whether the occupied cells' box, margin cells wider on every side, fits the table, and
    // then takes it.
    bool TakeBox(const GridBounds& bounds, std::int32_t margin);
    std::int32_t BoxRuns(GridCell cell, GridRun* runs) const;
    // The buckets that list a particle in cell, each once; returns their number.
    std::int32_t ListingBuckets(GridCell cell, std::uint32_t* buckets) const;

    std::int32_t capacity;
    std::uint32_t maxBucketBits;
    std::size_t tableSize;  // buckets allocated
    std::uint32_t bucketBits = 0;
    // The box of cells with a bucket each, when boxed.
    bool boxed = false;
    GridCell boxFirst{0, 0};
    std::int32_t boxWidth = 0;
    std::int32_t boxHeight = 0;
    double inverseCellSize = 0.0;
    // bucketStart[b] to bucketStart[b + 1] - 1 are the entries of bucket b.
    std::unique_ptr<std::uint32_t[]> bucketStart;
    std::unique_ptr<std::uint32_t[]> entrySlot;
};

}  // namespace nimbrel::detail
