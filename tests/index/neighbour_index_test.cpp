// The index's own contract, driven directly rather than through an emitter's step: whatever
// order moves and removals are reported in, every source within range is handed over, at its
// position now, with its geometry around the query's point.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include <nimbrel/engine/detail/neighbour_index.h>
#include <nimbrel/engine/particle.h>

namespace nimbrel {
namespace {

using namespace nimbrel::detail;

// A pool of particles (40 unless said) on a line, 1 pixel apart, at rest.
struct LinePool {
    std::vector<Particle> particles;
    NeighbourIndex index;
    explicit LinePool(std::int32_t count = 40)
        : particles(static_cast<std::size_t>(count)), index(count) {
        for (std::int32_t k = 0; k < count; ++k) {
            particles[static_cast<std::size_t>(k)].position = Vector2(static_cast<float>(k), 0.0f);
        }
    }
    std::int32_t Count() const { return static_cast<std::int32_t>(particles.size()); }
    // The sources handed over for a point, with the positions they were handed over at; their
    // geometry must be theirs around the point.
    std::vector<std::pair<std::uint32_t, Vector2>> Candidates(Vector2 point, float range,
                                                              std::int64_t first = 0,
                                                              std::int64_t stride = 1) {
        std::vector<std::pair<std::uint32_t, Vector2>> found;
        const NeighbourIndex::Query query{point, range, first, stride, -1};
        const bool answered = index.ForEachCandidate(
            particles.data(), Count(), query,
            [&](const std::uint32_t* slots, const Vector2* points, const PairGeometry& pairs,
                std::int32_t n) {
                for (std::int32_t k = 0; k < n; ++k) {
                    found.emplace_back(slots[k], points[k]);
                    float distance = 0.0f;
                    float directionX = 0.0f;
                    float directionY = 0.0f;
                    PairGeometry{&distance, &directionX, &directionY}.Measure(point, points + k, 1);
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(distance),
                              std::bit_cast<std::uint32_t>(pairs.distance[k]));
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(directionX),
                              std::bit_cast<std::uint32_t>(pairs.directionX[k]));
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(directionY),
                              std::bit_cast<std::uint32_t>(pairs.directionY[k]));
                }
            });
        EXPECT_TRUE(answered);
        return found;
    }
    void Move(std::int32_t slot, Vector2 to) {
        particles[static_cast<std::size_t>(slot)].position = to;
        index.NoteMoved(slot, to);
    }
};

// Slots and position bits, to compare lists of candidates.
std::vector<std::pair<std::uint32_t, std::uint64_t>> Bits(
    const std::vector<std::pair<std::uint32_t, Vector2>>& found) {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> bits;
    for (const auto& [slot, point] : found) {
        bits.emplace_back(slot, std::bit_cast<std::uint64_t>(point));
    }
    return bits;
}

// Whether slot is among found, at point exactly.
bool Holds(const std::vector<std::pair<std::uint32_t, Vector2>>& found, std::uint32_t slot,
           Vector2 point) {
    for (const auto& [s, p] : found) {
        if (s == slot) {
            return p.x == point.x && p.y == point.y;
        }
    }
    return false;
}

TEST(NeighbourIndexTest, SourcesMovedOnceOrTwiceAreHandedOverWhereTheyAreNow) {
    LinePool pool;
    pool.index.BeginStep();
    // The first query builds the grid from the positions as they are.
    ASSERT_TRUE(Holds(pool.Candidates(Vector2(20.0f, 0.0f), 3.0f), 21, Vector2(21.0f, 0.0f)));
    // A small move, then a second one in the same step, farther from where the grid lists it.
    pool.Move(21, Vector2(21.25f, 0.0f));
    pool.Move(21, Vector2(26.5f, 0.0f));
    // A move far across the pool, and once there, another.
    pool.Move(5, Vector2(24.0f, 0.5f));
    pool.Move(5, Vector2(25.0f, 0.5f));
    const auto found = pool.Candidates(Vector2(26.0f, 0.0f), 3.0f);
    EXPECT_TRUE(Holds(found, 21, Vector2(26.5f, 0.0f)));
    EXPECT_TRUE(Holds(found, 5, Vector2(25.0f, 0.5f)));
    EXPECT_TRUE(Holds(found, 27, Vector2(27.0f, 0.0f)));
    // Ascending and each once.
    for (std::size_t k = 1; k < found.size(); ++k) {
        EXPECT_LT(found[k - 1].first, found[k].first);
    }
    pool.index.EndStep();
}

// Two moves, each within the movement budget (0.4375 pixels for a pool at rest), that add up
// past it: the grid lists the particle where it was at the build, so the second must take it
// off the grid. Here the sum carries it out of every block the grid lists it in.
TEST(NeighbourIndexTest, TwoSmallMovesThatAddUpPastTheBudgetAreHandedOver) {
    LinePool pool;
    // Cells are (3.25 + 0.4375) (1 + 2^-10) = 3.69 pixels wide: 3.75 lies in cell 1.
    pool.particles[4].position = Vector2(3.75f, 0.0f);
    pool.index.BeginStep();
    ASSERT_FALSE(pool.Candidates(Vector2(20.0f, 0.0f), 3.25f).empty());
    pool.Move(4, Vector2(3.35f, 0.0f));
    pool.Move(4, Vector2(2.95f, 0.0f));
    EXPECT_EQ(pool.index.Validate(pool.particles.data(), pool.Count()), "");
    // 3.2 pixels from -0.25, in cell -1, whose block holds cells -2 to 0 only.
    EXPECT_TRUE(Holds(pool.Candidates(Vector2(-0.25f, 0.0f), 3.25f), 4, Vector2(2.95f, 0.0f)));
    pool.index.EndStep();
}

// Four pairs of particles 1 pixel apart, 1000 pixels from pair to pair along a row: too wide
// for a bucket per cell, and so few that every row of a block hashes alike; the entries of a
// cell turn up in each row of its block.
TEST(NeighbourIndexTest, CandidatesFromSharedBucketsAreHandedOverOnce) {
    LinePool pool(8);
    for (std::int32_t k = 0; k < pool.Count(); ++k) {
        pool.particles[static_cast<std::size_t>(k)].position =
            Vector2(static_cast<float>(k / 2 * 1000 + k % 2), 5.0f);
    }
    pool.index.BeginStep();
    for (std::int32_t k = 0; k < pool.Count(); ++k) {
        const auto found =
            pool.Candidates(pool.particles[static_cast<std::size_t>(k)].position, 3.0f);
        ASSERT_EQ(found.size(), 2u) << "around particle " << k;
        EXPECT_EQ(found[0].first, static_cast<std::uint32_t>(k & ~1));
        EXPECT_EQ(found[1].first, static_cast<std::uint32_t>(k | 1));
    }
    pool.index.EndStep();
}

TEST(NeighbourIndexTest, ARecordMovedIntoARemovedSlotIsHandedOverAtItsOwnPosition) {
    LinePool pool;
    pool.index.BeginStep();
    ASSERT_FALSE(pool.Candidates(Vector2(10.0f, 0.0f), 2.0f).empty());
    // Removing slot 3 moves the last record (at x = 39) into it, as the emitter does.
    pool.particles[3] = pool.particles.back();
    pool.particles.pop_back();
    pool.index.NoteRemoved(3, pool.Count(), pool.particles[3].position);
    EXPECT_TRUE(Holds(pool.Candidates(Vector2(38.0f, 0.0f), 2.0f), 3, Vector2(39.0f, 0.0f)));
    // Its old listing may still make it a candidate here, but only at where it is now.
    for (const auto& [slot, point] : pool.Candidates(Vector2(3.0f, 0.0f), 2.0f)) {
        if (slot == 3) {
            EXPECT_EQ(point.x, 39.0f);
        }
        EXPECT_LT(slot, 39u);
    }
    pool.index.EndStep();
}

// The second force of a particle asks at the same point with a shorter range: it gets the
// first's candidates as they are, measured, unless something moved in between; a strided walk
// gets those of its own sources.
TEST(NeighbourIndexTest, AShorterQueryAtTheSamePointGetsTheKeptCandidates) {
    LinePool pool;
    pool.index.BeginStep();
    const Vector2 at(20.25f, 0.5f);
    const auto wide = pool.Candidates(at, 5.0f);
    ASSERT_GE(wide.size(), 10u);
    EXPECT_EQ(Bits(pool.Candidates(at, 2.0f)), Bits(wide));
    pool.Move(21, Vector2(21.5f, 0.25f));
    EXPECT_TRUE(Holds(pool.Candidates(at, 2.0f), 21, Vector2(21.5f, 0.25f)));
    // A full walk's candidates, then every third source from slot 1.
    ASSERT_FALSE(pool.Candidates(at, 5.0f).empty());
    const auto strided = pool.Candidates(at, 5.0f, 1, 3);
    ASSERT_FALSE(strided.empty());
    for (const auto& [slot, point] : strided) {
        EXPECT_EQ(slot % 3, 1u);
    }
    EXPECT_TRUE(Holds(strided, 19, Vector2(19.0f, 0.0f)));
    pool.index.EndStep();
}

}  // namespace
}  // namespace nimbrel
