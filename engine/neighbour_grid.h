#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/particle.h"
#include "engine/vector2.h"

namespace nimbrel {

// A square cell of a NeighbourGrid, numbered from the origin: cell (x, y) covers the pixels from
// x * cellSize to (x + 1) * cellSize, and likewise down.
struct GridCell {
    std::int32_t x;
    std::int32_t y;
};

// A uniform grid of square cells that lists the particle slots of an emitter by cell, hashed into
// a table of buckets so that it covers the whole plane with memory for the capacity only.
//
// Each particle is listed in the buckets of its own cell and of its left and right neighbour
// cells, so the bucket of one cell holds the particles of its row of three cells. The buckets of
// a cell and of the cells above and below it hold every particle of the 3 by 3 block around it:
// with cells at least as wide as a query's reach, that block contains every particle the query
// can find. Hashing may add particles of unrelated cells to a bucket, and a particle may appear
// twice in one bucket or in more than one of the three; every bucket lists its slots in ascending
// order, so the caller filters by distance and drops repeats while merging.
class NeighbourGrid {
public:
    // A grid for emitters of up to capacity particles. Allocates nothing until the first Build.
    explicit NeighbourGrid(std::int32_t capacity);

    // Bins the slots 0 to count - 1 of particles by their positions into cells of cellSize
    // pixels (finite and positive). A slot whose cell cannot be numbered (a position that is not
    // finite, or so far out that the cell number would not fit) is not binned but written to
    // offGrid, in ascending order, as long as it fits into offGridCapacity entries.
    // Returns the number of slots written to offGrid, or -1 when they did not all fit.
    // The first call allocates the grid for the capacity (and may throw std::bad_alloc); later
    // calls allocate nothing.
    std::int32_t Build(const Particle* particles, std::int32_t count, double cellSize,
                       std::uint32_t* offGrid, std::int32_t offGridCapacity);

    // The cell that contains point; false when its number would not fit, or point is not finite.
    bool CellOf(Vector2 point, GridCell& cell) const;

    // The slots listed for cell's row of three cells, ascending. Only valid after a Build; the
    // cell must come from CellOf, or be a vertical neighbour of one.
    std::span<const std::uint32_t> RowOfThree(GridCell cell) const;

    // Bytes allocated for the capacity: 3 bucket entries per particle, and the bucket table.
    std::size_t MemoryBytes() const;

private:
    std::uint32_t BucketOf(std::int32_t cellX, std::int32_t cellY) const;

    std::int32_t capacity;
    std::uint32_t maxBucketBits;
    std::uint32_t bucketBits = 0;
    double inverseCellSize = 0.0;
    // bucketStart[b] to bucketStart[b + 1] - 1 are the entries of bucket b.
    std::unique_ptr<std::uint32_t[]> bucketStart;
    std::unique_ptr<std::uint32_t[]> entries;
};

}  // namespace nimbrel
