#include <nimbrel/engine/detail/neighbour_grid.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace nimbrel::detail {

namespace {

// Cell numbers stay well inside 32 bits, so that a neighbour's number cannot overflow.
constexpr double kCellNumberLimit = 1073741824.0;  // 2^30

// Sixteen consecutive cells of a row share one hash and sit side by side in the table.
constexpr std::uint32_t kGroupBits = 4;
constexpr std::uint32_t kGroupMask = (1u << kGroupBits) - 1;

// Buckets per particle of capacity that a box of cells may take: room for a pool at one particle
// per 400 square pixels, with cells of the demo's reach of 10 pixels.
constexpr std::size_t kBoxBucketsPerParticle = 4;

// At least two buckets per particle: few collisions even when every particle has its own cell.
std::uint32_t BucketBitsFor(std::int32_t count) {
    std::uint32_t bits = kGroupBits;
    while ((std::uint64_t{1} << bits) < 2 * static_cast<std::uint64_t>(count)) {
        ++bits;
    }
    return bits;
}

// The high bits of a product with an odd constant spread neighbouring keys over the table.
std::uint64_t Mix(std::uint64_t z) {
    return (z ^ (z >> 32)) * 0x9e3779b97f4a7c15ull;
}

// floor(u) for |u| < 2^30, without a library call.
std::int32_t FloorToCell(double u) {
    const auto truncated = static_cast<std::int32_t>(u);
    return truncated - (u < static_cast<double>(truncated) ? 1 : 0);
}

}  // namespace

NeighbourGrid::NeighbourGrid(std::int32_t capacity)
    : capacity(std::max(capacity, 0)),
      maxBucketBits(BucketBitsFor(this->capacity)),
      tableSize(std::max(std::size_t{1} << maxBucketBits,
                         kBoxBucketsPerParticle * static_cast<std::size_t>(this->capacity))) {}

std::uint32_t NeighbourGrid::GroupIndex(std::int32_t groupX, std::int32_t cellY) const {
    const std::uint64_t group =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(groupX)) << 32) |
        static_cast<std::uint32_t>(cellY);
    const std::uint32_t groupBits = bucketBits - kGroupBits;
    return groupBits == 0 ? 0 : static_cast<std::uint32_t>(Mix(group) >> (64 - groupBits));
}

std::uint32_t NeighbourGrid::BucketOf(std::int32_t cellX, std::int32_t cellY) const {
    if (boxed) {
        return static_cast<std::uint32_t>(cellY - boxFirst.y) *
                   static_cast<std::uint32_t>(boxWidth) +
               static_cast<std::uint32_t>(cellX - boxFirst.x);
    }
    return (GroupIndex(cellX >> kGroupBits, cellY) << kGroupBits) |
           (static_cast<std::uint32_t>(cellX) & kGroupMask);
}

std::int32_t NeighbourGrid::ListingBuckets(GridCell cell, std::uint32_t* buckets) const {
    if (boxed) {
        // The box reaches a cell past every particle's: the block's nine cells are in it.
        const std::uint32_t centre = BucketOf(cell.x, cell.y);
        const auto width = static_cast<std::uint32_t>(boxWidth);
        std::int32_t n = 0;
        for (const std::uint32_t row : {centre - width, centre, centre + width}) {
            buckets[n++] = row - 1;
            buckets[n++] = row;
            buckets[n++] = row + 1;
        }
        return n;
    }
    // The cells whose blocks hold cell: its own 3 by 3 block. The three cells of a row lie in
    // one group or two; their buckets differ in the low bits. Rows meet only where their groups
    // hash alike.
    const std::int32_t leftGroup = (cell.x - 1) >> kGroupBits;
    const std::int32_t rightGroup = (cell.x + 1) >> kGroupBits;
    std::uint32_t groups[6];
    std::int32_t groupCount = 0;
    std::int32_t n = 0;
    for (std::int32_t y = cell.y - 1; y <= cell.y + 1; ++y) {
        const std::uint32_t left = GroupIndex(leftGroup, y);
        const std::uint32_t right = leftGroup == rightGroup ? left : GroupIndex(rightGroup, y);
        groups[groupCount++] = left;
        if (right != left) {
            groups[groupCount++] = right;
        }
        for (std::int32_t x = cell.x - 1; x <= cell.x + 1; ++x) {
            const std::uint32_t group = (x >> kGroupBits) == leftGroup ? left : right;
            buckets[n++] = (group << kGroupBits) | (static_cast<std::uint32_t>(x) & kGroupMask);
        }
    }
    bool shared = false;
    for (std::int32_t i = 1; i < groupCount; ++i) {
        for (std::int32_t j = 0; j < i; ++j) {
            shared = shared | (groups[i] == groups[j]);
        }
    }
    if (!shared) {
        return n;
    }
    // Rare: drop the repeats.
    std::int32_t unique = 0;
    for (std::int32_t k = 0; k < n; ++k) {
        if (std::find(buckets, buckets + unique, buckets[k]) == buckets + unique) {
            buckets[unique++] = buckets[k];
        }
    }
    return unique;
}

bool NeighbourGrid::CellOf(Vector2 point, GridCell& cell) const {
    const double u = static_cast<double>(point.x) * inverseCellSize;
    const double v = static_cast<double>(point.y) * inverseCellSize;
    // Written so that NaN fails too.
    if (!(std::fabs(u) < kCellNumberLimit && std::fabs(v) < kCellNumberLimit)) {
        return false;
    }
    cell.x = FloorToCell(u);
    cell.y = FloorToCell(v);
    return true;
}

std::int32_t NeighbourGrid::Build(const Particle* particles, std::int32_t count,
                                  const GridBounds& bounds, double cellSize, Layout layout,
                                  std::uint32_t* offGrid, std::int32_t offGridCapacity) {
    if (!entrySlot) {
        // Entries are numbered in 32 bits.
        const auto size = static_cast<std::size_t>(capacity) * kListings;
        if (size > std::numeric_limits<std::uint32_t>::max()) {
            throw std::bad_alloc();
        }
        bucketStart.reset(new std::uint32_t[tableSize + 1]);
        entrySlot.reset(new std::uint32_t[size + kPadding]());
    }
    count = std::clamp(count, 0, capacity);
    inverseCellSize = 1.0 / cellSize;
    bucketBits = BucketBitsFor(count);
    // A block list for every cell that a particle's block reaches: a cell's margin.
    boxed = TakeBox(bounds, layout == Layout::Blocks ? 1 : 0);
    const std::uint32_t bucketCount =
        boxed ? static_cast<std::uint32_t>(boxWidth) * static_cast<std::uint32_t>(boxHeight)
              : std::uint32_t{1} << bucketBits;
    std::fill(bucketStart.get(), bucketStart.get() + bucketCount + 1, 0u);

    // Count each bucket's entries, turn the counts into end positions, and fill each bucket
    // from its end, slot by descending slot: that leaves bucketStart at the starts and every
    // bucket in ascending order.
    std::int32_t offGridCount = 0;
    // Neighbours in slot order often share a cell: the buckets that list a particle there are
    // worked out once for them.
    std::uint32_t buckets[kListings];
    GridCell bucketsCell{0, 0};
    std::int32_t listed = -1;
    const auto listing = [&](GridCell cell) {
        if (listed < 0 || cell.x != bucketsCell.x || cell.y != bucketsCell.y) {
            listed = ListingBuckets(cell, buckets);
            bucketsCell = cell;
        }
    };
    for (std::int32_t k = 0; k < count; ++k) {
        GridCell cell;
        if (!CellOf(particles[k].position, cell)) {
            if (offGridCount == offGridCapacity) {
                return -1;
            }
            offGrid[offGridCount++] = static_cast<std::uint32_t>(k);
            continue;
        }
        if (layout == Layout::Cells) {
            ++bucketStart[BucketOf(cell.x, cell.y)];
            continue;
        }
        listing(cell);
        for (std::int32_t b = 0; b < listed; ++b) {
            ++bucketStart[buckets[b]];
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
        if (layout == Layout::Cells) {
            entrySlot[--bucketStart[BucketOf(cell.x, cell.y)]] = static_cast<std::uint32_t>(k);
            continue;
        }
        listing(cell);
        for (std::int32_t b = 0; b < listed; ++b) {
            entrySlot[--bucketStart[buckets[b]]] = static_cast<std::uint32_t>(k);
        }
    }
    return offGridCount;
}

GridRun NeighbourGrid::BlockAround(GridCell cell) const {
    if (boxed && (cell.x < boxFirst.x || cell.x - boxFirst.x >= boxWidth || cell.y < boxFirst.y ||
                  cell.y - boxFirst.y >= boxHeight)) {
        return {0, 0};
    }
    const std::uint32_t bucket = BucketOf(cell.x, cell.y);
    return {bucketStart[bucket], bucketStart[bucket + 1]};
}

GridBounds GridBounds::Of(const Particle* particles, std::int32_t count, float limit) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    float minX = kInf;
    float minY = kInf;
    float maxX = -kInf;
    float maxY = -kInf;
    for (std::int32_t k = 0; k < count; ++k) {
        const Vector2 p = particles[k].position;
        // False for NaN too.
        const bool within = std::fabs(p.x) < limit && std::fabs(p.y) < limit;
        minX = within && p.x < minX ? p.x : minX;
        maxX = within && p.x > maxX ? p.x : maxX;
        minY = within && p.y < minY ? p.y : minY;
        maxY = within && p.y > maxY ? p.y : maxY;
    }
    return {Vector2(minX, minY), Vector2(maxX, maxY)};
}

float NeighbourGrid::CoordinateLimit(double cellSize) {
    // A little beyond the limit: a point left out must have no cell.
    const double limit = kCellNumberLimit * cellSize * (1.0 + 0x1p-20);
    return limit < std::numeric_limits<float>::max() ? static_cast<float>(limit)
                                                     : std::numeric_limits<float>::infinity();
}

bool NeighbourGrid::TakeBox(const GridBounds& bounds, std::int32_t margin) {
    // Cells grow with positions: the corners' cells bound every binned particle's. A corner
    // that cannot be numbered (nothing binned, or a particle out of the grid's reach) leaves
    // the cells hashed.
    GridCell low;
    GridCell high;
    if (!CellOf(bounds.low, low) || !CellOf(bounds.high, high)) {
        return false;
    }
    // Cell numbers lie within 2^30 of 0: with a margin of a cell and as differences they fit.
    low = {low.x - margin, low.y - margin};
    high = {high.x + margin, high.y + margin};
    const std::int64_t width = static_cast<std::int64_t>(high.x) - low.x + 1;
    const std::int64_t height = static_cast<std::int64_t>(high.y) - low.y + 1;
    if (width * height > static_cast<std::int64_t>(tableSize)) {
        return false;
    }
    boxFirst = low;
    boxWidth = static_cast<std::int32_t>(width);
    boxHeight = static_cast<std::int32_t>(height);
    return true;
}

std::int32_t NeighbourGrid::BoxRuns(GridCell cell, GridRun* runs) const {
    // One run per row, the rows' cells side by side.
    const std::int32_t x = cell.x - boxFirst.x;
    const std::int32_t y = cell.y - boxFirst.y;
    if (x >= 1 && x + 1 < boxWidth && y >= 1 && y + 1 < boxHeight) {
        const std::uint32_t width = static_cast<std::uint32_t>(boxWidth);
        std::uint32_t first =
            static_cast<std::uint32_t>(y - 1) * width + static_cast<std::uint32_t>(x - 1);
        for (std::int32_t row = 0; row < 3; ++row, first += width) {
            runs[row] = GridRun{bucketStart[first], bucketStart[first + 3]};
        }
        return 3;
    }
    // At the box's edge, the block's part inside it.
    const std::int32_t left = std::max(cell.x - 1, boxFirst.x) - boxFirst.x;
    const std::int32_t right = std::min(cell.x + 1, boxFirst.x + boxWidth - 1) - boxFirst.x;
    const std::int32_t top = std::max(cell.y - 1, boxFirst.y) - boxFirst.y;
    const std::int32_t bottom = std::min(cell.y + 1, boxFirst.y + boxHeight - 1) - boxFirst.y;
    std::int32_t n = 0;
    for (std::int32_t y = top; left <= right && y <= bottom; ++y) {
        const auto first = static_cast<std::uint32_t>(y) * static_cast<std::uint32_t>(boxWidth) +
                           static_cast<std::uint32_t>(left);
        runs[n++] = GridRun{bucketStart[first],
                            bucketStart[first + static_cast<std::uint32_t>(right - left) + 1]};
    }
    return n;
}

std::int32_t NeighbourGrid::BlockRuns(GridCell cell, GridRun* runs) const {
    if (boxed) {
        return BoxRuns(cell, runs);
    }
    // The three cells of a row lie in one group or two, the same for every row; the cells of a
    // group follow each other in the table.
    const std::int32_t leftGroup = (cell.x - 1) >> kGroupBits;
    const std::int32_t rightGroup = (cell.x + 1) >> kGroupBits;
    const auto lowBits = static_cast<std::uint32_t>(cell.x - 1) & kGroupMask;
    // Cells of the row in the left group.
    const std::uint32_t leftCells = leftGroup == rightGroup ? 3 : kGroupMask + 1 - lowBits;
    std::int32_t n = 0;
    for (std::int32_t y = cell.y - 1; y <= cell.y + 1; ++y) {
        const std::uint32_t first = (GroupIndex(leftGroup, y) << kGroupBits) | lowBits;
        runs[n++] = GridRun{bucketStart[first], bucketStart[first + leftCells]};
        if (leftCells < 3) {
            const std::uint32_t rest = GroupIndex(rightGroup, y) << kGroupBits;
            runs[n++] = GridRun{bucketStart[rest], bucketStart[rest + 3 - leftCells]};
        }
    }
    return n;
}

bool NeighbourGrid::InSlotOrder() const {
    if (!entrySlot) {
        return true;
    }
    const std::uint32_t bucketCount =
        boxed ? static_cast<std::uint32_t>(boxWidth) * static_cast<std::uint32_t>(boxHeight)
              : std::uint32_t{1} << bucketBits;
    for (std::uint32_t b = 0; b < bucketCount; ++b) {
        for (std::uint32_t e = bucketStart[b] + 1; e < bucketStart[b + 1]; ++e) {
            if (entrySlot[e] <= entrySlot[e - 1]) {
                return false;
            }
        }
    }
    return true;
}

std::size_t NeighbourGrid::MemoryBytes() const {
    if (!entrySlot) {
        return 0;
    }
    return sizeof(std::uint32_t) * (kListings * static_cast<std::size_t>(capacity) + kPadding) +
           sizeof(std::uint32_t) * (tableSize + 1);
}

}  // namespace nimbrel::detail
