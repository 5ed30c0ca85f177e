#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/particle.h"
#include "engine/vector2.h"

namespace nimbrel {

// A square cell of a NeighbourGrid, numbered from the origin: cell (x, y) covers the pixels from
// x * cellSize to (x + 1) * cellSize, and likewise down.
struct GridCell {
    std::int32_t x;
    std::int32_t y;
};

// The grid's particles, entry by entry in three parallel arrays (so that a filter over many of
// them runs in SIMD): slot in the pool and position, as of the build or as its owner has
// updated it since.
struct GridEntries {
    const float* x;
    const float* y;
    const std::uint32_t* slot;
};

// Entries begin to end - 1 of a grid.
struct GridRun {
    std::uint32_t begin;
    std::uint32_t end;
};

// A uniform grid of square cells that lists a snapshot of an emitter's particles by cell, hashed
// into a table of buckets so that it covers the whole plane with memory for the capacity only.
//
// Cells are hashed in groups of sixteen consecutive cells of a row, so that neighbouring cells of
// a row usually lie side by side in the entry array. The block of cells that covers a square
// around a point holds every particle that a query can find there. Hashing may add particles of
// unrelated cells, and the rows of one block may share buckets: callers filter by distance and
// drop repeats. Each bucket lists its slots in ascending order.
class NeighbourGrid {
  public:
    // A grid for emitters of up to capacity particles. Allocates nothing until the first Build.
    explicit NeighbourGrid(std::int32_t capacity);

    // Bins the slots 0 to count - 1 of particles by their current positions into cells of
    // cellSize pixels (finite and positive). A slot whose cell cannot be numbered (a position
    // that is not finite, or so far out that the cell number would not fit) is not binned but
    // written to offGrid, in ascending order, as long as it fits into offGridCapacity entries.
    // Returns the number of slots written to offGrid, or -1 when they did not all fit.
    // The first call allocates the grid for the capacity (and may throw std::bad_alloc); later
    // calls allocate nothing.
    std::int32_t Build(const Particle* particles, std::int32_t count, double cellSize,
                       std::uint32_t* offGrid, std::int32_t offGridCapacity);

    // The cell that contains point; false when its number would not fit, or point is not finite.
    bool CellOf(Vector2 point, GridCell& cell) const;

    // The entry of slot, binned at position by the last Build; -1 when there is none.
    std::int64_t Find(Vector2 position, std::uint32_t slot) const;
    // Updates the position of an entry that Find returned.
    void MoveEntry(std::int64_t entry, Vector2 to);
    // Valid after a Build.
    GridEntries Entries() const { return {entryX.get(), entryY.get(), entrySlot.get()}; }

    // The block of cells, from low to high, that covers every point within reach (pixels, finite
    // and 0 or more) of point along each axis, with room for the roundings of the cell numbers;
    // false when a number would not fit, or point is not finite.
    bool CellsAround(Vector2 point, double reach, GridCell& low, GridCell& high) const;

    // Writes the entries of the cells xLow to xHigh of row y as runs, one for each group of
    // cells they touch, and returns their number (at most 2 + (xHigh - xLow) / 16). Only valid
    // after a Build, for a block from CellsAround.
    std::int32_t RowRuns(std::int32_t y, std::int32_t xLow, std::int32_t xHigh,
                         GridRun* runs) const;

    // Bytes allocated for the capacity: one entry per particle and the bucket table.
    std::size_t MemoryBytes() const;

  private:
    std::uint32_t BucketOf(std::int32_t cellX, std::int32_t cellY) const;
    GridRun Buckets(std::uint32_t first, std::uint32_t last) const;

    std::int32_t capacity;
    std::uint32_t maxBucketBits;
    std::uint32_t bucketBits = 0;
    double inverseCellSize = 0.0;
    // bucketStart[b] to bucketStart[b + 1] - 1 are the entries of bucket b.
    std::unique_ptr<std::uint32_t[]> bucketStart;
    std::unique_ptr<float[]> entryX;
    std::unique_ptr<float[]> entryY;
    std::unique_ptr<std::uint32_t[]> entrySlot;
};

}  // namespace nimbrel
