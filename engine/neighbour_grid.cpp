#include "engine/neighbour_grid.h"

#include <algorithm>
#include <cmath>

namespace nimbrel {

namespace {

// Cell numbers stay well inside 32 bits, so that a neighbour's number cannot overflow.
constexpr double kCellNumberLimit = 1073741824.0;  // 2^30

// Buckets come in groups of four consecutive cells of a row, so that the three buckets a
// particle goes into usually share a cache line.
constexpr std::uint32_t kGroupBits = 2;

// At least two buckets per particle: few collisions even when every particle has its own cell.
std::uint32_t BucketBitsFor(std::int32_t count) {
    std::uint32_t bits = kGroupBits;
    while ((std::uint64_t{1} << bits) < 2 * static_cast<std::uint64_t>(count)) {
        ++bits;
    }
    return bits;
}

std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

}  // namespace

NeighbourGrid::NeighbourGrid(std::int32_t capacity)
    : capacity(std::max(capacity, 0)), maxBucketBits(BucketBitsFor(this->capacity)) {}

std::uint32_t NeighbourGrid::BucketOf(std::int32_t cellX, std::int32_t cellY) const {
    const std::uint64_t group =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cellX >> kGroupBits)) << 32) |
        static_cast<std::uint32_t>(cellY);
    const std::uint32_t groupBits = bucketBits - kGroupBits;
    const std::uint32_t groupIndex =
        groupBits == 0 ? 0 : static_cast<std::uint32_t>(Mix(group) >> (64 - groupBits));
    return (groupIndex << kGroupBits) | (static_cast<std::uint32_t>(cellX) & 3u);
}

bool NeighbourGrid::CellOf(Vector2 point, GridCell& cell) const {
    const double u = static_cast<double>(point.x) * inverseCellSize;
    const double v = static_cast<double>(point.y) * inverseCellSize;
    // Written so that NaN fails too.
    if (!(std::fabs(u) < kCellNumberLimit && std::fabs(v) < kCellNumberLimit)) {
        return false;
    }
    cell.x = static_cast<std::int32_t>(std::floor(u));
    cell.y = static_cast<std::int32_t>(std::floor(v));
    return true;
}

std::int32_t NeighbourGrid::Build(const Particle* particles, std::int32_t count, double cellSize,
                                  std::uint32_t* offGrid, std::int32_t offGridCapacity) {
    if (!entries) {
        bucketStart.reset(new std::uint32_t[(std::size_t{1} << maxBucketBits) + 1]);
        entries.reset(new std::uint32_t[3 * static_cast<std::size_t>(capacity)]);
    }
    count = std::clamp(count, 0, capacity);
    inverseCellSize = 1.0 / cellSize;
    bucketBits = BucketBitsFor(count);
    const std::uint32_t bucketCount = std::uint32_t{1} << bucketBits;
    std::fill(bucketStart.get(), bucketStart.get() + bucketCount + 1, 0u);

    // Count each bucket's entries, then turn the counts into end positions and fill backwards,
    // slot by descending slot, so that every bucket ends up in ascending slot order.
    std::int32_t offGridCount = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        GridCell cell;
        if (!CellOf(particles[k].position, cell)) {
            if (offGridCount == offGridCapacity) {
                return -1;
            }
            offGrid[offGridCount++] = static_cast<std::uint32_t>(k);
            continue;
        }
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
            ++bucketStart[BucketOf(cell.x + dx, cell.y)];
        }
    }
    std::uint32_t total = 0;
    for (std::uint32_t b = 0; b < bucketCount; ++b) {
        total += bucketStart[b];
        bucketStart[b] = total;
    }
    bucketStart[bucketCount] = total;
    for (std::int32_t k = count - 1; k >= 0; --k) {
        GridCell cell;
        if (!CellOf(particles[k].position, cell)) {
            continue;
        }
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
            entries[--bucketStart[BucketOf(cell.x + dx, cell.y)]] = static_cast<std::uint32_t>(k);
        }
    }
    return offGridCount;
}

std::span<const std::uint32_t> NeighbourGrid::RowOfThree(GridCell cell) const {
    const std::uint32_t b = BucketOf(cell.x, cell.y);
    return {entries.get() + bucketStart[b], entries.get() + bucketStart[b + 1]};
}

std::size_t NeighbourGrid::MemoryBytes() const {
    if (!entries) {
        return 0;
    }
    return sizeof(std::uint32_t) *
           (3 * static_cast<std::size_t>(capacity) + (std::size_t{1} << maxBucketBits) + 1);
}

}  // namespace nimbrel
