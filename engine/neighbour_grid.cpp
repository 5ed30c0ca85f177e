/*
 * Sorts particles into hashed grid cells so that those near a point can be found without visiting
 * them all. Build counts the particles of each bucket and packs their positions and slots into
 * flat arrays, bucket after bucket, with bucketStart marking the borders. A search then turns a
 * point and reach into a range of cells with CellsAround, and each row of that range into runs of
 * entries with RowRuns. Both lookups and searches rely on the cell size and bucket count of the
 * latest Build, which has to succeed first.
 */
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
    // Starting at kGroupBits leaves room for at least one whole group. A count of 100 needs 200
    // buckets and gets 256, so 8 bits.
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

// A negative capacity counts as 0. this->capacity is the clamped member, not the parameter of the
// same name. The arrays are not allocated until the first Build.
NeighbourGrid::NeighbourGrid(std::int32_t capacity)
    : capacity(std::max(capacity, 0)), maxBucketBits(BucketBitsFor(this->capacity)) {}

// The upper bits of cellX and all of cellY choose the group, the low four bits of cellX the place
// in it. Cell -1 falls in group -1 at place 15, right before cell 0 of group 0, so negative cells
// keep their order. Different groups may hash alike and share buckets.
std::uint32_t NeighbourGrid::BucketOf(std::int32_t cellX, std::int32_t cellY) const {
    const std::uint64_t group =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cellX >> kGroupBits)) << 32) |
        static_cast<std::uint32_t>(cellY);
    const std::uint32_t groupBits = bucketBits - kGroupBits;
    // With a single group the shift would be by 64 bits, which is undefined.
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
    // Rounding down rather than towards zero keeps the cells on both sides of 0 the same width.
    cell.x = static_cast<std::int32_t>(std::floor(u));
    cell.y = static_cast<std::int32_t>(std::floor(v));
    return true;
}

std::int32_t NeighbourGrid::Build(const Particle* particles, std::int32_t count, double cellSize,
                                  std::uint32_t* offGrid, std::int32_t offGridCapacity) {
    if (!entrySlot) {
        const auto size = static_cast<std::size_t>(capacity);
        // Sized for the largest count, so later builds reuse the arrays. The extra element closes
        // the last bucket.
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
                // bucketStart holds bare counts at this point, so nothing may be looked up until a
                // later Build succeeds.
                return -1;
            }
            offGrid[offGridCount++] = static_cast<std::uint32_t>(k);
            continue;
        }
        ++bucketStart[BucketOf(cell.x, cell.y)];
    }
    std::uint32_t total = 0;
    // Counts 2, 0, 1 become the ends 2, 2, 3; the fill below lowers them to the starts 0, 2, 2,
    // and the closing element stays 3.
    for (std::uint32_t b = 0; b < bucketCount; ++b) {
        total += bucketStart[b];
        bucketStart[b] = total;
    }
    bucketStart[bucketCount] = total;
    for (std::int32_t k = count - 1; k >= 0; --k) {
        const Vector2 position = particles[k].position;
        GridCell cell;
        // The same test as in the counting loop, so each bucket is lowered exactly as often as it
        // was counted.
        if (CellOf(position, cell)) {
            const std::uint32_t at = --bucketStart[BucketOf(cell.x, cell.y)];
            entryX[at] = position.x;
            entryY[at] = position.y;
            entrySlot[at] = static_cast<std::uint32_t>(k);
        }
    }
    return offGridCount;
}

// Returns the entry of a slot, or -1. The position must lie in the cell the slot was built from,
// since only that cell's bucket is searched; the binary search needs the ascending slots that
// Build leaves.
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

// The entry stays in its old bucket, so Find still needs a position from the cell it was built in,
// and a search by cells has to allow for the distance moved.
void NeighbourGrid::MoveEntry(std::int64_t entry, Vector2 to) {
    entryX[entry] = to.x;
    entryY[entry] = to.y;
}

// last is included: the run ends where the bucket after it starts.
GridRun NeighbourGrid::Buckets(std::uint32_t first, std::uint32_t last) const {
    return {bucketStart[first], bucketStart[last + 1]};
}

bool NeighbourGrid::CellsAround(Vector2 point, double reach, GridCell& low, GridCell& high) const {
    // A relative margin far above the double roundings of the differences and products below.
    const double margin = reach * (1.0 + 0x1p-10);
    const double x = static_cast<double>(point.x);
    const double y = static_cast<double>(point.y);
    const double u0 = (x - margin) * inverseCellSize;
    const double u1 = (x + margin) * inverseCellSize;
    const double v0 = (y - margin) * inverseCellSize;
    const double v1 = (y + margin) * inverseCellSize;
    // Written so that NaN fails too.
    if (!(std::fabs(u0) < kCellNumberLimit && std::fabs(u1) < kCellNumberLimit &&
          std::fabs(v0) < kCellNumberLimit && std::fabs(v1) < kCellNumberLimit)) {
        return false;
    }
    // With cells of 10, the point (25, 5) and a reach of 10 give columns 1 to 3 and rows -1 to 1.
    low = GridCell{static_cast<std::int32_t>(std::floor(u0)),
                   static_cast<std::int32_t>(std::floor(v0))};
    high = GridCell{static_cast<std::int32_t>(std::floor(u1)),
                    static_cast<std::int32_t>(std::floor(v1))};
    return true;
}

// Writes one run for each group touched and returns their number; runs must have room for them.
// Columns 14 to 33 give three: 14 to 15, 16 to 31 and 32 to 33. As groups can share buckets, a run
// may hold particles of other cells, and two runs may cover the same entries.
std::int32_t NeighbourGrid::RowRuns(std::int32_t y, std::int32_t xLow, std::int32_t xHigh,
                                    GridRun* runs) const {
    std::int32_t n = 0;
    // The cells of one group follow each other in the table.
    for (std::int32_t x = xLow; x <= xHigh;) {
        // Setting the low four bits gives the last cell of x's group, for negative x as well.
        const std::int32_t groupEnd = std::min(xHigh, x | static_cast<std::int32_t>(kGroupMask));
        const std::uint32_t first = BucketOf(x, y);
        runs[n++] = Buckets(first, first + static_cast<std::uint32_t>(groupEnd - x));
        x = groupEnd + 1;
    }
    return n;
}

std::size_t NeighbourGrid::MemoryBytes() const {
    if (!entrySlot) {
        return 0;
    }
    // Counts what was allocated for the full capacity, however few particles the latest Build
    // took.
    return (2 * sizeof(float) + sizeof(std::uint32_t)) * static_cast<std::size_t>(capacity) +
           sizeof(std::uint32_t) * ((std::size_t{1} << maxBucketBits) + 1);
}

}  // namespace nimbrel
