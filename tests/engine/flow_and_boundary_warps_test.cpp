#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <nimbrel/engine/ring_emitter.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_deflector_circle.h>
#include <nimbrel/engine/warps/sw_drag.h>
#include <nimbrel/engine/warps/sw_kill_zone.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>
#include <nimbrel/engine/warps/sw_turbulence.h>
#include <nimbrel/engine/warps/sw_vortex.h>
#include "tests/engine/test_support.h"

namespace nimbrel {
namespace {

using test::FromBits;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

Particle At(float x, float y, float vx = 0.0f, float vy = 0.0f) {
    Particle p;
    p.position = Vector2(x, y);
    p.velocity = Vector2(vx, vy);
    return p;
}

TEST(SW_Vortex, TurnsAcrossTheLineToThePointWithTheAttractorsFalloffAndBand) {
    struct Case {
        float strength;
        std::int32_t exponent;
        float maxRange, minRange;
        Vector2 particle;
        Vector2 expected;  // velocity after one application to a particle at rest
        WarpResult result;
    };
    const Case cases[] = {
        // Right of the point, a positive strength turns it down the screen: clockwise.
        // (The x changes are -0, which added to 0 gives 0.)
        {1.0f, 2, -1, -1, {5, 0}, {0.0f, 1.0f}, WarpResult::Applied},
        {1.0f, 2, -1, -1, {0, 5}, {-1.0f, 0.0f}, WarpResult::Applied},
        {-0.5f, 2, -1, -1, {5, 0}, {0.0f, -0.5f}, WarpResult::Applied},
        // d = 20: r = 2, falloff 4.
        {1.0f, 2, -1, -1, {20, 0}, {0.0f, 0.25f}, WarpResult::Applied},
        {1.0f, 0, -1, -1, {20, 0}, {0.0f, 1.0f}, WarpResult::Applied},
        // The band is inclusive at both limits.
        {1.0f, 1, 10, -1, {10, 0}, {0.0f, 1.0f}, WarpResult::Applied},
        {1.0f, 1, 10, -1, {10.001f, 0}, {0, 0}, WarpResult::Inactive},
        {1.0f, 1, -1, 3, {2.999f, 0}, {0, 0}, WarpResult::Inactive},
        // On the point there is no direction.
        {1.0f, 1, -1, -1, {0, 0}, {0.0f, 0.0f}, WarpResult::Applied},
    };
    for (const Case& c : cases) {
        SW_Vortex vortex("V", 0.0f, 0.0f, c.strength, c.exponent);
        vortex.MaxRange() = c.maxRange;
        vortex.MinRange() = c.minRange;
        Particle p = At(c.particle.x, c.particle.y);
        EXPECT_EQ(c.result, vortex.Apply(p)) << c.particle.x << ", " << c.particle.y;
        EXPECT_SAME_VECTOR(c.expected, p.velocity) << c.particle.x << ", " << c.particle.y;
    }
    // (3, 4) from (0, 0): u = (0.6, 0.8) as floats, tangent (-0.8, 0.6), s = 2.
    SW_Vortex vortex("V", 0.0f, 0.0f, 2.0f, 1);
    Particle p = At(3.0f, 4.0f, 1.0f, 1.0f);
    vortex.Apply(p);
    EXPECT_SAME_VECTOR(Vector2(1.0f + 2.0f * -0.8f, 1.0f + 2.0f * 0.6f), p.velocity);
}

TEST(SW_Drag, PullsTheVelocityTowardTheFlowInOneRounding) {
    struct Case {
        float k;
        Vector2 flow, velocity, expected;
    };
    const Case cases[] = {
        {.k = 0.5f, .flow = {0, 0}, .velocity = {10, -4}, .expected = {5, -2}},
        {.k = 1.0f, .flow = {3, 1}, .velocity = {10, -4}, .expected = {3, 1}},
        {.k = 0.0f, .flow = {3, 1}, .velocity = {10, -4}, .expected = {10, -4}},
        {.k = 0.25f, .flow = {4, 0}, .velocity = {0, 0}, .expected = {1, 0}},
        // Rounded once, 1.003 - 0.3 * 1.003 in double is 0.702099979; the float product and
        // difference, rounded twice, would give 0.702100039.
        {.k = 0.3f, .flow = {0, 0}, .velocity = {1.003f, 0}, .expected = {0.702099979f, 0}},
        {.k = 0.3f, .flow = {0, 0}, .velocity = {0, -1.003f}, .expected = {0, -0.702099979f}},
    };
    for (const Case& c : cases) {
        SW_Drag drag("D", c.k);
        drag.Flow() = c.flow;
        Particle p = At(0, 0, c.velocity.x, c.velocity.y);
        EXPECT_EQ(WarpResult::Applied, drag.Apply(p));
        EXPECT_SAME_VECTOR(c.expected, p.velocity) << "k " << c.k << ", v " << c.velocity.x;
    }
}

TEST(SW_KillZone, RetiresWhatLiesInsideTheEdgeIncluded) {
    const SW_KillZone box("K", 10.0f, 20.0f, 0.0f, 0.0f);  // corners in either order
    const SW_KillZone disc("K", 0.0f, 0.0f, 5.0f);
    struct Case {
        const SW_KillZone* zone;
        Vector2 p;
        bool inside;
    };
    const Case cases[] = {
        {&box, {0, 0}, true},           {&box, {10, 20}, true},    {&box, {5, 20}, true},
        {&box, {10.000001f, 5}, false}, {&box, {-0.0f, 5}, true},  {&box, {5, -1e-30f}, false},
        {&disc, {3, 4}, true},  // exactly on the circle
        {&disc, {3, 4.000001f}, false}, {&disc, {-5, 0}, true},    {&disc, {0, 0}, true},
        {&box, {kNaN, 5}, false},       {&disc, {kInf, 0}, false},
    };
    for (const Case& c : cases) {
        SW_KillZone zone = c.zone->IsCircle() ? SW_KillZone("K", 0.0f, 0.0f, 5.0f)
                                              : SW_KillZone("K", 0.0f, 0.0f, 10.0f, 20.0f);
        Particle p = At(c.p.x, c.p.y, 1.0f, 2.0f);
        EXPECT_EQ(c.inside ? WarpResult::Retire : WarpResult::Inactive, zone.Apply(p))
            << c.p.x << ", " << c.p.y;
        EXPECT_SAME_VECTOR(Vector2(1.0f, 2.0f), p.velocity);
        zone.Inverted() = true;
        const bool nan = c.p.x != c.p.x;
        EXPECT_EQ(c.inside || nan ? WarpResult::Inactive : WarpResult::Retire, zone.Apply(p));
    }
    Particle origin;
    EXPECT_EQ(WarpResult::Inactive, SW_KillZone("K", 0.0f, 0.0f, -1.0f).Apply(origin));
}

TEST(SW_KillZone, TheStepRetiresAtOnceThroughSwapRemove) {
    // P inside the zone, Q and R outside: after the step R sits in P's slot unvisited and Q
    // has moved; the warp after the zone never saw P.
    SpotEmitter emitter("e", 3, 2);
    emitter.Lifetime() = 100;
    emitter.EmitCount() = 3;
    emitter.Emit();
    emitter.Particles()[0] = At(1, 1, 1, 0);
    emitter.Particles()[1] = At(50, 50, 1, 0);
    emitter.Particles()[2] = At(70, 70, 1, 0);
    SW_KillZone zone("K", 0.0f, 0.0f, 10.0f, 10.0f);
    test::ScriptedWarp after("after", false, {WarpResult::Applied});
    emitter.AddWarp(&zone);
    emitter.AddWarp(&after);
    emitter.Step();
    ASSERT_EQ(2, emitter.ParticleCount());
    EXPECT_SAME_VECTOR(Vector2(70, 70), emitter.Particles()[0].position);
    EXPECT_EQ(0, emitter.Particles()[0].age);
    EXPECT_SAME_VECTOR(Vector2(51, 50), emitter.Particles()[1].position);
    EXPECT_EQ(1, after.calls);
}

TEST(SW_DeflectorCircle, BouncesOffTheRoundWallFromEitherSide) {
    struct Case {
        Vector2 p, v;
        WarpResult result;
        Vector2 expected;
    };
    // Circle of radius 10 at (0, 0), bounce 0.5.
    const Case cases[] = {
        // Straight at it from the left: meets it at (-10, 0), comes back at half speed.
        {{-12, 0}, {4, 0}, WarpResult::Contact, {-2, 0}},
        // Stops short, or is already moving away: no contact.
        {{-12, 0}, {1.5f, 0}, WarpResult::NoContact, {1.5f, 0}},
        {{-12, 0}, {-4, 0}, WarpResult::NoContact, {-4, 0}},
        // On the wall: moving in bounces out, moving out or along goes on.
        {{-10, 0}, {1, 0}, WarpResult::Contact, {-0.5f, 0}},
        {{-10, 0}, {-1, 0}, WarpResult::NoContact, {-1, 0}},
        {{-10, 0}, {0, 1}, WarpResult::NoContact, {0, 1}},
        // From inside, the way out: meets it at (0, 10).
        {{0, 8}, {0, 3}, WarpResult::Contact, {0, -1.5f}},
        {{0, 8}, {0, 1}, WarpResult::NoContact, {0, 1}},
        // Right through it in one step, both ends outside: the first meeting counts.
        {{0, -15}, {0, 30}, WarpResult::Contact, {0, -15}},
        // Grazing the rightmost point: both ends at x >= the box's right, 10, so no contact
        // (the quadratic alone would find the tangent point at t = 0.5).
        {{10, -3}, {0, 6}, WarpResult::NoContact, {0, 6}},
        // Passing by, and at rest.
        {{-12, 11}, {24, 0}, WarpResult::NoContact, {24, 0}},
        {{-10, 0}, {0, 0}, WarpResult::NoContact, {0, 0}},
        {{kNaN, 0}, {1, 0}, WarpResult::NoContact, {1, 0}},
    };
    for (const Case& c : cases) {
        SW_DeflectorCircle wall("C", 0.0f, 0.0f, 10.0f, 0.5f);
        EXPECT_TRUE(wall.IsCollisionWarp());
        Particle particle = At(c.p.x, c.p.y, c.v.x, c.v.y);
        EXPECT_EQ(c.result, wall.Apply(particle)) << c.p.x << ", " << c.p.y;
        EXPECT_NEAR(c.expected.x, particle.velocity.x, 1e-6f) << c.p.x << ", " << c.p.y;
        EXPECT_NEAR(c.expected.y, particle.velocity.y, 1e-6f) << c.p.x << ", " << c.p.y;
        EXPECT_SAME_VECTOR(c.p, particle.position);
    }
    // Just inside the box, the same path meets the wall.
    Particle grazing = At(9.999999f, -3.0f, 0.0f, 6.0f);
    EXPECT_EQ(WarpResult::Contact, SW_DeflectorCircle("C", 0.0f, 0.0f, 10.0f, 0.5f).Apply(grazing));
    // The box the step may test instead of calling: from c - r to c + r, rounded outward.
    const SW_DeflectorCircle box("C", 0.1f, 0.0f, 10.0f, 1.0f);
    EXPECT_TRUE(box.PathMisses(Vector2(10.1f, -3.0f), Vector2(10.1f, 3.0f)));
    EXPECT_FALSE(box.PathMisses(Vector2(10.099999f, -3.0f), Vector2(10.099999f, 3.0f)));
    EXPECT_TRUE(box.PathMisses(Vector2(-9.9000025f, -3.0f), Vector2(-9.9000025f, 3.0f)));
    EXPECT_FALSE(box.PathMisses(Vector2(-9.9f, -3.0f), Vector2(-9.9f, 3.0f)));
    EXPECT_FALSE(SW_DeflectorCircle("C", 0.0f, 0.0f, -1.0f, 1.0f)
                     .PathMisses(Vector2(50.0f, 50.0f), Vector2(60.0f, 60.0f)));
    // A glancing hit mirrors about the tangent at the meeting point, as the line deflector
    // mirrors about its direction: from (-6, -12) heading (0, 5), meeting at (-6, -8), normal
    // (-0.6, -0.8), tangent (0.8, -0.6).
    SW_DeflectorCircle wall("C", 0.0f, 0.0f, 10.0f, 1.0f);
    Particle particle = At(-6.0f, -12.0f, 0.0f, 5.0f);
    ASSERT_EQ(WarpResult::Contact, wall.Apply(particle));
    const Vector2 d(0.8f, -0.6f);
    const Vector2 v(0.0f, 5.0f);
    const Vector2 along = Scale(d, v.Dot(d));
    EXPECT_SAME_VECTOR(Scale(along.Add(v.SubtractFrom(along)), 1.0f), particle.velocity);
    EXPECT_NEAR(-4.8f, particle.velocity.x, 1e-5f);
    EXPECT_NEAR(-1.4f, particle.velocity.y, 1e-5f);
}

TEST(SW_Turbulence, IsTheSeededLatticeNoiseOfItsRule) {
    // Lattice values and noise worked out independently of this code, in double precision.
    EXPECT_EQ(-1.0, SW_Turbulence::Lattice(0, 0, 0, 0));
    EXPECT_EQ(0.38228937281902864, SW_Turbulence::Lattice(1, 0, 0, 0));
    EXPECT_EQ(-0.040530266793386116, SW_Turbulence::Lattice(0, 1, 0, 0));
    EXPECT_EQ(0.7057438913431102, SW_Turbulence::Lattice(0, 0, 7, 1));
    EXPECT_EQ(-0.10722953720268824, SW_Turbulence::Lattice(-1, -1, 7, 0));
    struct Case {
        Vector2 p;
        std::uint32_t vx, vy;  // bits of the velocity change with strength 0.5, cell 10, seed 7
    };
    const Case cases[] = {
        {{15, 25}, 0x3d01e59d, 0xbd17af61},
        {{-3, 4}, 0xbd18a014, 0x3ead28f3},
    };
    for (const Case& c : cases) {
        SW_Turbulence turbulence("T", 0.5f, 10.0f, 7);
        Particle p = At(c.p.x, c.p.y);
        EXPECT_EQ(WarpResult::Applied, turbulence.Apply(p));
        EXPECT_SAME_VECTOR(Vector2(FromBits(c.vx), FromBits(c.vy)), p.velocity);
    }
}

TEST(SW_Turbulence, IsSmoothAcrossCellsAndLeavesUnplaceablePointsAlone) {
    const SW_Turbulence turbulence("T", 1.0f, 8.0f, 12345);
    // At a lattice point the field is the lattice value; approaching it from below gets close.
    for (std::int32_t i = -3; i <= 3; ++i) {
        double at = 0.0;
        double below = 0.0;
        ASSERT_TRUE(turbulence.Noise(Vector2(8.0f * i, 16.0f), 0, at));
        ASSERT_TRUE(turbulence.Noise(Vector2(8.0f * i - 0.001f, 16.0f), 0, below));
        EXPECT_EQ(SW_Turbulence::Lattice(i, 2, 12345, 0), at);
        EXPECT_NEAR(at, below, 1e-5);
    }
    // Another seed, another field.
    double a = 0.0;
    double b = 0.0;
    SW_Turbulence other("T", 1.0f, 8.0f, 12346);
    ASSERT_TRUE(turbulence.Noise(Vector2(13.0f, 21.0f), 1, a));
    ASSERT_TRUE(other.Noise(Vector2(13.0f, 21.0f), 1, b));
    EXPECT_NE(a, b);
    // No cell for these: the particle is left alone.
    const struct {
        float x, cell;
    } unplaceable[] = {{kNaN, 8.0f}, {kInf, 8.0f}, {3e10f, 8.0f}, {1.0f, 0.0f}, {1.0f, kNaN}};
    for (const auto& u : unplaceable) {
        SW_Turbulence t("T", 1.0f, u.cell, 1);
        Particle p = At(u.x, 0.0f, 2.0f, 3.0f);
        EXPECT_EQ(WarpResult::Inactive, t.Apply(p));
        EXPECT_SAME_VECTOR(Vector2(2.0f, 3.0f), p.velocity);
    }
}

// A warp that does nothing, of the default reach: the step then applies every warp particle by
// particle.
class Idle final : public SpaceWarp {
  public:
    Idle() : SpaceWarp("idle", WarpKind::Force) {}
    WarpResult Apply(Particle&) override { return WarpResult::Inactive; }
};

TEST(AddedForceWarps, GiveTheSameParticlesWhenTheStepAppliesThemToAllFirst) {
    // Drag, vortex and turbulence lead the list, so the step may apply them to every particle
    // before the pair forces; an idle warp of the default reach stops that in the second run.
    const auto play = [](bool allFirst) {
        return [allFirst] {
            RandomSource source;
            RingEmitter emitter("e", 300, 6);
            emitter.SetRandomSource(&source);
            emitter.PositionX() = 100.0f;
            emitter.PositionY() = 100.0f;
            emitter.OuterRadius() = 30.0f;
            emitter.Speed() = 0.5f;
            emitter.SpeedSpread() = 0.5f;
            emitter.Lifetime() = 40;
            emitter.LifetimeSpread() = 10;
            emitter.Schedule().SetRate(7.5f);
            SW_Drag drag("drag", 0.05f);
            drag.Flow() = Vector2(0.2f, -0.1f);
            SW_Vortex vortex("vortex", 100.0f, 100.0f, 0.1f, 1);
            SW_Turbulence turbulence("turbulence", 0.05f, 9.0f, 5);
            SW_PointAttractor repel("repel", 0.0f, 0.0f, -0.03f, 2);
            repel.MaxRange() = 8.0f;
            SW_ParticleForces forces("forces", emitter, repel);
            Idle idle;
            emitter.AddWarp(&drag);
            emitter.AddWarp(&vortex);
            emitter.AddWarp(&turbulence);
            emitter.AddWarp(&forces);
            if (!allFirst) {
                emitter.AddWarp(&idle);
            }
            std::vector<Particle> records;
            for (int step = 0; step < 60; ++step) {
                emitter.Step();
                for (std::int32_t i = 0; i < emitter.ParticleCount(); ++i) {
                    records.push_back(emitter.Particles()[i]);
                }
            }
            return records;
        }();
    };
    const std::vector<Particle> allFirst = play(true);
    const std::vector<Particle> oneByOne = play(false);
    ASSERT_EQ(oneByOne.size(), allFirst.size());
    ASSERT_GT(allFirst.size(), 1000u);
    for (std::size_t k = 0; k < allFirst.size(); ++k) {
        ASSERT_PRED_FORMAT2(test::SameVector, oneByOne[k].position, allFirst[k].position) << k;
        ASSERT_PRED_FORMAT2(test::SameVector, oneByOne[k].velocity, allFirst[k].velocity) << k;
        ASSERT_EQ(oneByOne[k].age, allFirst[k].age) << k;
    }
}

// The step applies leading drag and vortices to all particles at once (ApplyToEach): each
// particle must get what Apply gives it, bit for bit, NaNs of both sides included.
TEST(OwnParticleWarps, ApplyToEachGivesEveryParticleWhatApplyGives) {
    const float signalling = FromBits(0x7f800001);
    const float payload = FromBits(0x7fc00123);
    const Vector2 positions[] = {{3, 4},     {3.5f, 4}, {9, 12},    {13, 4},   {3, -96},
                                 {1e30f, 4}, {kInf, 4}, {-kInf, 4}, {kNaN, 4}, {3, payload}};
    const Vector2 velocities[] = {{0, 0},    {0.25f, -1}, {signalling, 0},
                                  {kNaN, 2}, {-0.0f, 0},  {kInf, -kInf}};
    std::vector<Particle> pool;
    for (const Vector2& p : positions) {
        for (const Vector2& v : velocities) {
            pool.push_back(At(p.x, p.y, v.x, v.y));
        }
    }
    const auto check = [&](SpaceWarp& single, SpaceWarp& batch, const char* what) {
        std::vector<Particle> expected = pool;
        std::vector<Particle> got = pool;
        for (Particle& p : expected) {
            single.Apply(p);
        }
        batch.ApplyToEach(got.data(), static_cast<std::int32_t>(got.size()));
        for (std::size_t i = 0; i < pool.size(); ++i) {
            EXPECT_SAME_VECTOR(expected[i].velocity, got[i].velocity) << what << ", particle " << i;
            EXPECT_SAME_VECTOR(pool[i].position, got[i].position) << what;
        }
    };
    struct VortexCase {
        Vector2 point;
        float strength;
        std::int32_t exponent;
        float maxRange, minRange;
    };
    const VortexCase vortices[] = {
        {{3, 4}, 1.0f, 2, -1, -1},      {{3, 4}, -0.5f, 1, 8, 1},        {{3, 4}, 2.0f, 0, 20, -1},
        {{3, 4}, 1.0f, 100000, -1, -1}, {{payload, 4}, 1.0f, 1, -1, -1}, {{0, 0}, kNaN, 1, -1, -1},
    };
    for (const VortexCase& c : vortices) {
        SW_Vortex single("V", c.point.x, c.point.y, c.strength, c.exponent);
        SW_Vortex batch("V", c.point.x, c.point.y, c.strength, c.exponent);
        single.MaxRange() = batch.MaxRange() = c.maxRange;
        single.MinRange() = batch.MinRange() = c.minRange;
        check(single, batch, "vortex");
    }
    const float coefficients[] = {0.0f, 0.05f, 1.0f, 2.0f, -0.5f, kNaN, kInf};
    const Vector2 flows[] = {{0, 0}, {1.5f, -2}, {payload, kInf}};
    for (const float k : coefficients) {
        for (const Vector2& flow : flows) {
            SW_Drag single("D", k);
            SW_Drag batch("D", k);
            single.Flow() = batch.Flow() = flow;
            check(single, batch, "drag");
        }
    }
}

}  // namespace
}  // namespace nimbrel
