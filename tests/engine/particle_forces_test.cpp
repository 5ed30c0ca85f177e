#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <ostream>
#include <vector>

#include <nimbrel/engine/detail/emitter_access.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>
#include "tests/engine/test_support.h"

namespace nimbrel {
namespace {

// Particle i of the emitter sits at (10 * 2^i, 0), at rest: the sources that one application
// visits show in the velocity, each adding a different amount, and in where the attractor is left.
void FillRow(SpotEmitter& emitter, std::int32_t count) {
    emitter.EmitCount() = count;
    ASSERT_TRUE(emitter.Emit());
    for (std::int32_t i = 0; i < count; ++i) {
        emitter.Particles()[i].position = Vector2(10.0f * static_cast<float>(1 << i), 0.0f);
        emitter.Particles()[i].velocity = Vector2();
    }
}

using Visits = std::vector<std::int32_t>;

// Applies forces to particle and compares the outcome with the rule written out: the attractor
// placed on each of the sources visits in turn and applied, and left on the last of them.
::testing::AssertionResult AppliesVisiting(SW_ParticleForces& forces,
                                           const SW_PointAttractor& attractor,
                                           const SpotEmitter& emitter, Particle& particle,
                                           const Visits& visits) {
    Particle expected = particle;
    SW_PointAttractor byHand("ByHand", attractor.Position().x, attractor.Position().y,
                             attractor.Strength(), attractor.Exponent());
    byHand.MaxRange() = attractor.MaxRange();
    byHand.MinRange() = attractor.MinRange();
    for (const std::int32_t j : visits) {
        byHand.PositionX() = emitter.Particles()[j].position.x;
        byHand.PositionY() = emitter.Particles()[j].position.y;
        byHand.Apply(expected);
    }
    if (forces.Apply(particle) != WarpResult::Applied) {
        return ::testing::AssertionFailure() << "the result is not Applied";
    }
    const auto same = [](Vector2 a, Vector2 b) {
        return test::Bits(a.x) == test::Bits(b.x) && test::Bits(a.y) == test::Bits(b.y);
    };
    if (!same(expected.velocity, particle.velocity) ||
        !same(byHand.Position(), attractor.Position())) {
        return ::testing::AssertionFailure()
               << "expected velocity (" << expected.velocity.x << ", " << expected.velocity.y
               << ") and the attractor at (" << byHand.Position().x << ", " << byHand.Position().y
               << "), got (" << particle.velocity.x << ", " << particle.velocity.y << ") and ("
               << attractor.Position().x << ", " << attractor.Position().y << ")";
    }
    return ::testing::AssertionSuccess();
}

// Which sources one application visits is the plain walk's business; an index may skip sources
// out of range, so these tests ask for the plain walk.
TEST(SW_ParticleForces, VisitsEveryOtherParticleInIndexOrder) {
    SpotEmitter emitter("e", 8, 1);
    emitter.SetNeighbourSearch(NeighbourSearch::Plain);
    FillRow(emitter, 3);
    SW_PointAttractor attractor("A", 0.0f, 0.0f, 0.003f, 1);
    SW_ParticleForces forces("PFA", emitter, attractor);
    Particle& middle = emitter.Particles()[1];
    EXPECT_TRUE(AppliesVisiting(forces, attractor, emitter, middle, {0, 2}));
    EXPECT_SAME_VECTOR(Vector2(40.0f, 0.0f), attractor.Position());
    EXPECT_SAME_VECTOR(Vector2(20.0f, 0.0f), middle.position);
    EXPECT_EQ(0, forces.Phase());
}

TEST(SW_ParticleForces, StrideVisitsEveryStrideThSourceFromARotatingPhase) {
    struct Case {
        std::int32_t stride;
        std::int32_t live;
        std::int32_t target;
        std::vector<Visits> visits;        // per application
        std::vector<std::int32_t> phases;  // after each application
    };
    const Case cases[] = {
        {2, 5, 1, {{0, 2, 4}, {3}, {0, 2, 4}}, {1, 0, 1}},
        {3, 2, 0, {{}, {1}, {}, {}}, {1, 2, 0, 1}},  // phase 2 is not below 2: nothing visited
        {3, 1, 0, {{}, {}, {}, {}}, {1, 2, 0, 1}},   // alone: nothing visited, the phase runs on
        {0, 3, 0, {{1, 2}, {1, 2}}, {0, 0}},         // a stride below 1 counts as 1
        {-7, 3, 2, {{0, 1}}, {0}},
        {std::numeric_limits<std::int32_t>::max(), 5, 4, {{0}, {1}, {2}}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SpotEmitter emitter("e", 8, 1);
        emitter.SetNeighbourSearch(NeighbourSearch::Plain);
        FillRow(emitter, c.live);
        SW_PointAttractor attractor("A", 0.0f, 0.0f, 0.003f, 1);
        SW_ParticleForces forces("PF", emitter, attractor);
        forces.Stride() = c.stride;
        for (std::size_t n = 0; n < c.visits.size(); ++n) {
            EXPECT_TRUE(AppliesVisiting(forces, attractor, emitter, emitter.Particles()[c.target],
                                        c.visits[n]))
                << "stride " << c.stride << ", application " << n;
            EXPECT_EQ(c.phases[n], forces.Phase())
                << "stride " << c.stride << ", application " << n;
        }
    }
}

TEST(SW_ParticleForces, APhaseNotBelowALoweredStrideWrapsToZero) {
    SpotEmitter emitter("e", 8, 1);
    emitter.SetNeighbourSearch(NeighbourSearch::Plain);
    FillRow(emitter, 6);
    SW_PointAttractor attractor("A", 0.0f, 0.0f, 0.003f, 1);
    SW_ParticleForces forces("PF", emitter, attractor);
    forces.Stride() = 4;
    forces.Apply(emitter.Particles()[0]);
    forces.Apply(emitter.Particles()[0]);
    forces.Apply(emitter.Particles()[0]);
    ASSERT_EQ(3, forces.Phase());

    forces.Stride() = 2;
    // The old phase is used once.
    EXPECT_TRUE(AppliesVisiting(forces, attractor, emitter, emitter.Particles()[0], {3, 5}));
    EXPECT_EQ(0, forces.Phase());
    EXPECT_TRUE(AppliesVisiting(forces, attractor, emitter, emitter.Particles()[0], {2, 4}));
    EXPECT_EQ(1, forces.Phase());

    forces.Stride() = 0;  // counts as 1
    forces.Apply(emitter.Particles()[0]);
    EXPECT_EQ(0, forces.Phase());
}

TEST(SW_ParticleForces, SkipsOnlyTheVeryRecordItActsOn) {
    SpotEmitter emitter("e", 4, 1);
    emitter.SetNeighbourSearch(NeighbourSearch::Plain);
    FillRow(emitter, 2);
    SW_PointAttractor attractor("A", 0.0f, 0.0f, 0.003f, 1);
    SW_ParticleForces forces("PF", emitter, attractor);
    Particle copy = emitter.Particles()[0];  // equal in value, but not a record of the pool
    EXPECT_TRUE(AppliesVisiting(forces, attractor, emitter, copy, {0, 1}));
}

}  // namespace

void PrintTo(NeighbourSearch mode, std::ostream* out) {
    *out << (mode == NeighbourSearch::Indexed ? "Indexed" : "Plain");
}

namespace {

class ParticleForcesBothSearches : public ::testing::TestWithParam<NeighbourSearch> {};

INSTANTIATE_TEST_SUITE_P(Search, ParticleForcesBothSearches,
                         ::testing::Values(NeighbourSearch::Indexed, NeighbourSearch::Plain),
                         [](const auto& info) {
                             return info.param == NeighbourSearch::Indexed ? "Indexed" : "Plain";
                         });

Particle At(Vector2 position, Vector2 velocity) {
    Particle p;
    p.position = position;
    p.velocity = velocity;
    return p;
}

// The index is asked only for more than 16 sources: scenes get 20 bystanders as well, far from
// everything and 30 pixels from each other, out of every range here.
constexpr std::int32_t kBystanders = 20;

struct StepScene {
    SpotEmitter emitter{"Water", 64, 2};
    std::vector<Particle> start;

    StepScene(NeighbourSearch search, const std::vector<Particle>& particles) : start(particles) {
        for (std::int32_t k = 0; k < kBystanders; ++k) {
            start.push_back(At({1000.0f + 30.0f * static_cast<float>(k), -1000.0f}, {}));
        }
        emitter.SetNeighbourSearch(search);
        emitter.Lifetime() = 100;
        emitter.EmitCount() = static_cast<std::int32_t>(start.size());
        EXPECT_TRUE(emitter.Emit());
        std::copy(start.begin(), start.end(), emitter.Particles());
    }
    // Steps with the forces of attractors registered (SW_ParticleForces each), and returns the
    // particles as the plain algorithm written out gives them: particles in index order, each
    // feeling every other at its current position (the lower ones already moved in this step),
    // then moving.
    std::vector<Particle> StepWith(const std::vector<SW_PointAttractor*>& attractors,
                                   std::int32_t steps) {
        std::deque<SW_ParticleForces> forces;
        for (SW_PointAttractor* attractor : attractors) {
            emitter.AddWarp(&forces.emplace_back("PF", emitter, *attractor));
        }
        std::vector<Particle> expected = start;
        for (std::int32_t step = 0; step < steps; ++step) {
            for (std::size_t i = 0; i < expected.size(); ++i) {
                for (const SW_PointAttractor* attractor : attractors) {
                    SW_PointAttractor pair("pair", 0.0f, 0.0f, attractor->Strength(),
                                           attractor->Exponent());
                    pair.MaxRange() = attractor->MaxRange();
                    for (std::size_t j = 0; j < expected.size(); ++j) {
                        if (j != i) {
                            pair.PositionX() = expected[j].position.x;
                            pair.PositionY() = expected[j].position.y;
                            pair.Apply(expected[i]);
                        }
                    }
                }
                ++expected[i].age;
                expected[i].position = expected[i].position.Add(expected[i].velocity);
            }
            emitter.Step();
        }
        // What is compared means something only if the search under test ran.
        const std::int64_t answered = detail::EmitterAccess::Counts(emitter).answeredQueries;
        if (emitter.GetNeighbourSearch() == NeighbourSearch::Indexed) {
            EXPECT_GT(answered, 0) << "the index never answered";
        } else {
            EXPECT_EQ(answered, 0);
        }
        return expected;
    }
};

#define EXPECT_PARTICLES_AS(expected, emitter)                                          \
    for (std::size_t i_ = 0; i_ < (expected).size(); ++i_) {                            \
        EXPECT_SAME_VECTOR((expected)[i_].velocity, (emitter).Particles()[i_].velocity) \
            << "particle " << i_;                                                       \
        EXPECT_SAME_VECTOR((expected)[i_].position, (emitter).Particles()[i_].position) \
            << "particle " << i_;                                                       \
    }

TEST_P(ParticleForcesBothSearches, ParticlesActOnlyWithinTheAttractorsRange) {
    StepScene scene(GetParam(),
                    {At({0.0f, 0.0f}, {}), At({10.5f, 0.0f}, {}),  // beyond the range of 10
                     At({50.0f, 50.0f}, {}),
                     At({50.0f, 50.0f}, {}),  // exactly on particle 2: the direction is (0, 0)
                     // At a float distance of exactly 10, the range, though the sum of the
                     // float squares of the differences is above 100.
                     At({184.58783f, 55.7097015f}, {}), At({186.625f, 65.5f}, {})});
    SW_PointAttractor attract("Attrt_IP", 200.0f, 100.0f, 0.003f, 1);
    attract.MaxRange() = 10.0f;
    const std::vector<Particle> expected = scene.StepWith({&attract}, 1);
    EXPECT_PARTICLES_AS(expected, scene.emitter);
    for (const std::size_t still : {0, 1, 2, 3}) {
        EXPECT_SAME_VECTOR(Vector2(), scene.emitter.Particles()[still].velocity);
    }
    EXPECT_NE(0.0f, scene.emitter.Particles()[4].velocity.x) << "the source at the range";
}

TEST_P(ParticleForcesBothSearches, AStepFeelsEarlierParticlesWhereTheyMovedTo) {
    StepScene scene(GetParam(),
                    {At({0.0f, 0.0f}, {3.0f, 0.0f}), At({6.0f, 1.0f}, {-0.5f, 0.0f}),
                     At({2.0f, 7.5f}, {0.0f, -1.0f}), At({40.0f, 40.0f}, {0.0f, 0.0f})});
    SW_PointAttractor repel("Repel_IP", 200.0f, 100.0f, -0.03f, 2);
    repel.MaxRange() = 8.0f;
    SW_PointAttractor attract("Attrt_IP", 200.0f, 100.0f, 0.003f, 1);
    attract.MaxRange() = 10.0f;
    const std::vector<Particle> expected = scene.StepWith({&attract, &repel}, 2);
    EXPECT_PARTICLES_AS(expected, scene.emitter);
    // The pairs were near enough to matter.
    EXPECT_NE(3.0f, scene.emitter.Particles()[0].velocity.x);
}

}  // namespace
}  // namespace nimbrel
