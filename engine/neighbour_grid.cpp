#include "engine/neighbour_grid.h"

#include <algorithm>
#include <cmath>

namespace nimbrel {

namespace {

// Cell numbers stay well inside 32 bits, so that a neighbour's number cannot overflow.
constexpr double kCellNumberLimit = 1073741824.0;  // 2^30

// Sixteen consecutive cells of a row share one hash and sit side by side in the table.
constexpr std::uint32_t kGroupBits = 4;
constexpr std::uint32_t kGroupMask = (1u << kGroupBits) - 1;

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
    return (groupIndex << kGroupBits) | (static_cast<std::uint32_t>(cellX) & kGroupMask);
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
    if (!entrySlot) {
        const auto size = static_cast<std::size_t>(capacity);
        bucketStart.reset(new std::uint32_t[(std::size_t{1} << maxBucketBits) + 1]);
        entryX.reset(new float[size]);
        entryY.reset(new float[size]);
        entrySlot.reset(new std::uint32_t[size]);
    }
    count = std::clamp(count, 0, capacity);
    inverseCellSize = 1.0 / cellSize;
    bucketBits = BucketBitsFor(count);
    const std::uint32_t bucketCount = std::uint32_t{1} << bucketBits;
    std::fill(bucketStart.get(), bucketStart.get() + bucketCount + 1, 0u);

    // Count each bucket's entries, turn the counts into end positions, and fill each bucket
    // from its end, slot by descending slot: that leaves bucketStart at the starts and every
    // bucket in ascending order.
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
        ++bucketStart[BucketOf(cell.x, cell.y)];
    }
    std::uint32_t total = 0;
    for (std::uint32_t b = 0; b < bucketCount; ++b) {
        total += bucketStart[b];
        bucketStart[b] = total;
    }
    bucketStart[bucketCount] = total;
    for (std::int32_t k = count - 1; k >= 0; --k) {
        const Vector2 position = particles[k].position;
        GridCell cell;
        if (CellOf(position, cell)) {
            const std::uint32_t at = --bucketStart[BucketOf(cell.x, cell.y)];
            entryX[at] = position.x;
            entryY[at] = position.y;
            entrySlot[at] = static_cast<std::uint32_t>(k);
        }
    }
    return offGridCount;
}

std::int64_t NeighbourGrid::Find(Vector2 position, std::uint32_t slot) const {
    GridCell cell;
    if (!entrySlot || !CellOf(position, cell)) {
        return -1;
    }
    const std::uint32_t b = BucketOf(cell.x, cell.y);
    const std::uint32_t* first = entrySlot.get() + bucketStart[b];
    const std::uint32_t* last = entrySlot.get() + bucketStart[b + 1];
    const std::uint32_t* found = std::lower_bound(first, last, slot);
    return found != last && *found == slot ? found - entrySlot.get() : -1;
}

void NeighbourGrid::MoveEntry(std::int64_t entry, Vector2 to) {
    entryX[entry] = to.x;
    entryY[entry] = to.y;
}

GridRun NeighbourGrid::Buckets(std::uint32_t first, std::uint32_t last) const {
    return {bucketStart[first], bucketStart[last + 1]};
}

GridRow NeighbourGrid::RowOfThree(GridCell cell) const {
    const std::uint32_t middle = BucketOf(cell.x, cell.y);
    const std::uint32_t offset = static_cast<std::uint32_t>(cell.x) & kGroupMask;
    const std::uint32_t left = offset != 0 ? middle - 1 : BucketOf(cell.x - 1, cell.y);
    const std::uint32_t right = offset != kGroupMask ? middle + 1 : BucketOf(cell.x + 1, cell.y);
    // Within a group the three buckets follow each other; at a group's edge one of them lies
    // elsewhere in the table.
    if (left + 1 == middle) {
        return middle + 1 == right ? GridRow{Buckets(left, right), {}}
                                   : GridRow{Buckets(left, middle), Buckets(right, right)};
    }
    return GridRow{Buckets(left, left), Buckets(middle, right)};
}

std::size_t NeighbourGrid::MemoryBytes() const {
    if (!entrySlot) {
        return 0;
    }
    return (2 * sizeof(float) + sizeof(std::uint32_t)) * static_cast<std::size_t>(capacity) +
           sizeof(std::uint32_t) * ((std::size_t{1} << maxBucketBits) + 1);
}

}  // namespace nimbrel
