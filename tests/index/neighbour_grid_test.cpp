// The grid's lists, in both layouts: a query's lists must hold every particle of the 3 by 3 block
// around its cell, wherever the cell lies, whether the cells are hashed or, for a pool whose cells
// fit the table, each given a bucket of its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include <nimbrel/engine/detail/neighbour_grid.h>
#include <nimbrel/engine/particle.h>

namespace nimbrel {
namespace {

using namespace nimbrel::detail;

constexpr double kCell = 4.0;

std::vector<Particle> PoolAt(const std::vector<Vector2>& positions) {
    std::vector<Particle> pool(positions.size());
    for (std::size_t k = 0; k < positions.size(); ++k) {
        pool[k].position = positions[k];
    }
    return pool;
}

// The slots the lists for cell hold.
std::set<std::uint32_t> Listed(const NeighbourGrid& grid, NeighbourGrid::Layout layout,
                               GridCell cell) {
    GridRun runs[6];
    std::int32_t count = 1;
    if (layout == NeighbourGrid::Layout::Blocks) {
        runs[0] = grid.BlockAround(cell);
    } else {
        count = grid.BlockRuns(cell, runs);
    }
    std::set<std::uint32_t> slots;
    for (std::int32_t r = 0; r < count; ++r) {
        for (std::uint32_t k = runs[r].begin; k < runs[r].end; ++k) {
            slots.insert(grid.Entries()[k]);
        }
    }
    return slots;
}

// The slots whose cells lie in the block around cell.
std::set<std::uint32_t> InBlock(const NeighbourGrid& grid, const std::vector<Particle>& pool,
                                GridCell cell) {
    std::set<std::uint32_t> slots;
    for (std::size_t k = 0; k < pool.size(); ++k) {
        GridCell at;
        if (grid.CellOf(pool[k].position, at) && at.x >= cell.x - 1 && at.x <= cell.x + 1 &&
            at.y >= cell.y - 1 && at.y <= cell.y + 1) {
            slots.insert(static_cast<std::uint32_t>(k));
        }
    }
    return slots;
}

void ExpectBlocksListed(const std::vector<Vector2>& positions, NeighbourGrid::Layout layout,
                        bool exactly) {
    const std::vector<Particle> pool = PoolAt(positions);
    const auto count = static_cast<std::int32_t>(pool.size());
    NeighbourGrid grid(count);
    std::uint32_t offGrid[4];
    ASSERT_EQ(grid.Build(pool.data(), count,
                         GridBounds::Of(pool.data(), count, NeighbourGrid::CoordinateLimit(kCell)),
                         kCell, layout, offGrid, 4),
              2);
    // Around every particle, at the pool's edges and beyond them, and far away.
    std::vector<GridCell> cells;
    for (const Particle& p : pool) {
        GridCell cell;
        if (grid.CellOf(p.position, cell)) {
            for (const std::int32_t step : {-2, 0, 2}) {
                cells.push_back(GridCell{cell.x + step, cell.y - step});
            }
        }
    }
    cells.push_back(GridCell{-1000, 5});
    cells.push_back(GridCell{1 << 29, -(1 << 29)});
    for (const GridCell cell : cells) {
        const std::set<std::uint32_t> listed = Listed(grid, layout, cell);
        const std::set<std::uint32_t> expected = InBlock(grid, pool, cell);
        if (exactly) {
            EXPECT_EQ(listed, expected) << "cell " << cell.x << ", " << cell.y;
        } else {
            for (const std::uint32_t slot : expected) {
                EXPECT_TRUE(listed.count(slot)) << "slot " << slot;
            }
        }
    }
}

TEST(NeighbourGridTest, ListsHoldEveryParticleOfABlockWhereverItLies) {
    // A compact pool (its cells fit the table: each has a bucket) and one spread far apart,
    // whose cells are hashed; both with NaN and far-out particles, which are not binned.
    std::vector<Vector2> compact;
    for (std::int32_t k = 0; k < 60; ++k) {
        compact.emplace_back(static_cast<float>((k * 7) % 23) * 1.5f - 3.0f,
                             static_cast<float>((k * 5) % 19) * 1.25f - 2.0f);
    }
    std::vector<Vector2> spread = compact;
    for (Vector2& p : spread) {
        p = Vector2(p.x * 3.0e4f, p.y * -2.0e4f);
    }
    for (std::vector<Vector2>* positions : {&compact, &spread}) {
        positions->emplace_back(std::numeric_limits<float>::quiet_NaN(), 1.0f);
        positions->emplace_back(1e30f, 0.0f);
    }
    for (const auto layout : {NeighbourGrid::Layout::Cells, NeighbourGrid::Layout::Blocks}) {
        ExpectBlocksListed(compact, layout, true);
        ExpectBlocksListed(spread, layout, false);
    }
}

}  // namespace
}  // namespace nimbrel
