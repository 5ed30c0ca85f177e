#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>
#include "tests/engine/test_support.h"

namespace nimbrel {
namespace {

// An attractor that records where it stood for each application.
class ProbeAttractor final : public SW_PointAttractor {
  public:
    ProbeAttractor(float strength, std::int32_t exponent)
        : SW_PointAttractor("Probe", 0.0f, 0.0f, strength, exponent) {}

    WarpResult Apply(Particle& particle) override {
        visited.push_back(Position());
        return SW_PointAttractor::Apply(particle);
    }

    std::vector<Vector2> visited;
};

// Particle i of the emitter sits at (10 i, 0), so a visited position names its index.
void FillRow(SpotEmitter& emitter, std::int32_t count) {
    emitter.EmitCount() = count;
    ASSERT_TRUE(emitter.Emit());
    for (std::int32_t i = 0; i < count; ++i) {
        emitter.Particles()[i].position = Vector2(10.0f * static_cast<float>(i), 0.0f);
        emitter.Particles()[i].velocity = Vector2();
    }
}

std::vector<std::int32_t> Indices(const std::vector<Vector2>& visited) {
    std::vector<std::int32_t> indices;
    for (const Vector2& v : visited) {
        indices.push_back(static_cast<std::int32_t>(v.x / 10.0f));
    }
    return indices;
}

using Visits = std::vector<std::int32_t>;

// Which sources one application visits is the plain walk's business; an index may skip sources
// out of range, so these tests ask for the plain walk.
TEST(SW_ParticleForces, VisitsEveryOtherParticleInIndexOrder) {
    SpotEmitter emitter("e", 8, 1);
    emitter.SetNeighbourSearch(NeighbourSearch::Plain);
    FillRow(emitter, 3);
    ProbeAttractor probe(0.003f, 1);
    SW_ParticleForces forces("PFA", emitter, probe);
    Particle& middle = emitter.Particles()[1];
    EXPECT_EQ(WarpResult::Applied, forces.Apply(middle));
    EXPECT_EQ((Visits{0, 2}), Indices(probe.visited));
    EXPECT_SAME_VECTOR(Vector2(20.0f, 0.0f), probe.Position());
    // Each source applied the attractor in turn, from the particle's unchanged position.
    SW_PointAttractor byHand("A", 0.0f, 0.0f, 0.003f, 1);
    Particle expected = emitter.Particles()[1];
    expected.velocity = Vector2();
    byHand.Apply(expected);
    byHand.PositionX() = 20.0f;
    byHand.Apply(expected);
    EXPECT_SAME_VECTOR(expected.velocity, middle.velocity);
    EXPECT_SAME_VECTOR(Vector2(10.0f, 0.0f), middle.position);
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
        ProbeAttractor probe(0.003f, 1);
        SW_ParticleForces forces("PF", emitter, probe);
        forces.Stride() = c.stride;
        for (std::size_t n = 0; n < c.visits.size(); ++n) {
            probe.visited.clear();
            EXPECT_EQ(WarpResult::Applied, forces.Apply(emitter.Particles()[c.target]));
            EXPECT_EQ(c.visits[n], Indices(probe.visited))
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
    ProbeAttractor probe(0.003f, 1);
    SW_ParticleForces forces("PF", emitter, probe);
    forces.Stride() = 4;
    forces.Apply(emitter.Particles()[0]);
    forces.Apply(emitter.Particles()[0]);
    forces.Apply(emitter.Particles()[0]);
    ASSERT_EQ(3, forces.Phase());

    forces.Stride() = 2;
    probe.visited.clear();
    forces.Apply(emitter.Particles()[0]);
    EXPECT_EQ((Visits{3, 5}), Indices(probe.visited));  // the old phase is used once
    EXPECT_EQ(0, forces.Phase());
    probe.visited.clear();
    forces.Apply(emitter.Particles()[0]);
    EXPECT_EQ((Visits{2, 4}), Indices(probe.visited));
    EXPECT_EQ(1, forces.Phase());

    forces.Stride() = 0;  // counts as 1
    forces.Apply(emitter.Particles()[0]);
    EXPECT_EQ(0, forces.Phase());
}

TEST(SW_ParticleForces, SkipsOnlyTheVeryRecordItActsOn) {
    SpotEmitter emitter("e", 4, 1);
    emitter.SetNeighbourSearch(NeighbourSearch::Plain);
    FillRow(emitter, 2);
    ProbeAttractor probe(0.003f, 1);
    SW_ParticleForces forces("PF", emitter, probe);
    Particle copy = emitter.Particles()[0];  // equal in value, but not a record of the pool
    forces.Apply(copy);
    EXPECT_EQ((Visits{0, 1}), Indices(probe.visited));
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

TEST_P(ParticleForcesBothSearches, ParticlesActOnlyWithinTheAttractorsRange) {
    SpotEmitter emitter("Water", 8, 1);
    emitter.SetNeighbourSearch(GetParam());
    emitter.EmitCount() = 4;
    ASSERT_TRUE(emitter.Emit());
    Particle* p = emitter.Particles();
    p[0] = At({0.0f, 0.0f}, {});
    p[1] = At({10.5f, 0.0f}, {});  // beyond the range of 10 from particle 0
    p[2] = At({50.0f, 50.0f}, {});
    p[3] = At({50.0f, 50.0f}, {});  // exactly on particle 2: the direction is (0, 0)
    SW_PointAttractor attract("Attrt_IP", 200.0f, 100.0f, 0.003f, 1);
    attract.MaxRange() = 10.0f;
    SW_ParticleForces forces("PFA", emitter, attract);
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(WarpResult::Applied, forces.Apply(p[i]));
        EXPECT_SAME_VECTOR(Vector2(), p[i].velocity) << "particle " << i;
    }
    p[1].position = Vector2(9.0f, 0.0f);
    forces.Apply(p[0]);
    EXPECT_SAME_VECTOR(Vector2(0.003f, 0.0f), p[0].velocity);
}

// Two steps of a small scene with both of the demo's pair forces, the plain algorithm written out
// by hand: particles in index order, each feeling every other at its current position (the
// lower ones already moved in this step), then moving.
TEST_P(ParticleForcesBothSearches, AStepFeelsEarlierParticlesWhereTheyMovedTo) {
    SpotEmitter emitter("Water", 8, 2);
    emitter.SetNeighbourSearch(GetParam());
    emitter.Lifetime() = 100;
    emitter.EmitCount() = 4;
    ASSERT_TRUE(emitter.Emit());
    const Particle start[] = {At({0.0f, 0.0f}, {3.0f, 0.0f}), At({6.0f, 1.0f}, {-0.5f, 0.0f}),
                              At({2.0f, 7.5f}, {0.0f, -1.0f}), At({40.0f, 40.0f}, {0.0f, 0.0f})};
    for (int i = 0; i < 4; ++i) {
        emitter.Particles()[i] = start[i];
    }
    SW_PointAttractor repel("Repel_IP", 200.0f, 100.0f, -0.03f, 2);
    repel.MaxRange() = 8.0f;
    SW_PointAttractor attract("Attrt_IP", 200.0f, 100.0f, 0.003f, 1);
    attract.MaxRange() = 10.0f;
    SW_ParticleForces pfa("PFA", emitter, attract);
    SW_ParticleForces pfr("PFR", emitter, repel);
    emitter.AddWarp(&pfa);
    emitter.AddWarp(&pfr);

    std::vector<Particle> expected(start, start + 4);
    SW_PointAttractor a("a", 0.0f, 0.0f, 0.003f, 1);
    a.MaxRange() = 10.0f;
    SW_PointAttractor r("r", 0.0f, 0.0f, -0.03f, 2);
    r.MaxRange() = 8.0f;
    for (int step = 0; step < 2; ++step) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            for (SW_PointAttractor* pair : {&a, &r}) {
                for (std::size_t j = 0; j < expected.size(); ++j) {
                    if (j != i) {
                        pair->PositionX() = expected[j].position.x;
                        pair->PositionY() = expected[j].position.y;
                        pair->Apply(expected[i]);
                    }
                }
            }
            expected[i].position = expected[i].position.Add(expected[i].velocity);
        }
        emitter.Step();
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_SAME_VECTOR(expected[i].velocity, emitter.Particles()[i].velocity)
            << "particle " << i;
        EXPECT_SAME_VECTOR(expected[i].position, emitter.Particles()[i].position)
            << "particle " << i;
    }
    // The pairs were near enough to matter.
    EXPECT_NE(start[0].velocity.x, emitter.Particles()[0].velocity.x);
}

}  // namespace
}  // namespace nimbrel
