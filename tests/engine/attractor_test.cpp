#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <nimbrel/engine/warps/sw_point_attractor.h>
#include "tests/engine/test_support.h"

namespace nimbrel {
namespace {

using test::FromBits;

constexpr float kOff = -1.0f;
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

struct Case {
    Vector2 point;
    float strength;
    std::int32_t exponent;
    float maxRange;
    float minRange;
    Vector2 particle;
    Vector2 expected;  // velocity after one application to a particle at rest
    WarpResult result;
};

void Check(const Case& c, const char* what) {
    SW_PointAttractor attractor("A", c.point.x, c.point.y, c.strength, c.exponent);
    attractor.MaxRange() = c.maxRange;
    attractor.MinRange() = c.minRange;
    Particle p;
    p.position = c.particle;
    EXPECT_EQ(c.result, attractor.Apply(p)) << what;
    EXPECT_SAME_VECTOR(c.expected, p.velocity) << what;
    EXPECT_SAME_VECTOR(c.particle, p.position) << what;
}

TEST(SW_PointAttractor, FullStrengthWithinTenPixelsAndFallingOffBeyond) {
    const Case cases[] = {
        // r = 2, falloff 4.
        {{0, 0}, 1.0f, 2, kOff, kOff, {20, 0}, {-0.25f, 0}, WarpResult::Applied},
        // r = 0.5 and r = 1: no falloff.
        {{0, 0}, 1.0f, 2, kOff, kOff, {5, 0}, {-1, 0}, WarpResult::Applied},
        {{0, 0}, 1.0f, 2, kOff, kOff, {10, 0}, {-1, 0}, WarpResult::Applied},
        // Exponents of 0 or below never fall off.
        {{0, 0}, 1.0f, 0, kOff, kOff, {20, 0}, {-1, 0}, WarpResult::Applied},
        {{0, 0}, 1.0f, -3, kOff, kOff, {20, 0}, {-1, 0}, WarpResult::Applied},
        {{0, 0}, 1.0f, kIntMin, kOff, kOff, {20, 0}, {-1, 0}, WarpResult::Applied},
        // A negative strength pushes away: falloff 16.
        {{0, 0}, -1.0f, 4, kOff, kOff, {20, 0}, {0.0625f, 0}, WarpResult::Applied},
        // The direction runs from the point to the particle, wherever the point is.
        {{100, 50}, 1.0f, 2, kOff, kOff, {100, 30}, {0, 0.25f}, WarpResult::Applied},
        // On the point the direction is (0, 0): nothing changes, but it acted.
        {{7, 7}, 1.0f, 2, kOff, kOff, {7, 7}, {0, 0}, WarpResult::Applied},
    };
    for (const Case& c : cases) {
        Check(c, "");
    }
}

TEST(SW_PointAttractor, RoundsTheScaleAndTheDirectionBeforeMultiplying) {
    // d = 50, r = 5, falloff 125, direction (0.6, 0.8) as floats, s = -1/125 as a float.
    const float s = -1.0f / 125.0f;
    const Vector2 expected(s * 0.6f, s * 0.8f);
    EXPECT_SAME_FLOAT(FromBits(0xbbd1b718), expected.y);  // -0.0064000003, not -0.0064
    Check({{0, 0}, 1.0f, 3, kOff, kOff, {30, 40}, expected, WarpResult::Applied}, "(30, 40)");

    // Here rounding s before multiplying changes the x velocity in its last bit.
    Check({{0, 0},
           1.0f,
           1,
           kOff,
           kOff,
           {-40, 12},
           {FromBits(0x3e6adcc4), FromBits(0xbd8ceadc)},
           WarpResult::Applied},
          "(-40, 12)");

    // r = 1.1 is not exact, and the falloff is a product rounded at every factor.
    const float r = 1.1f;
    const float falloff = (((r * r) * r) * r) * r;
    Check({{0, 0}, 2.0f, 5, kOff, kOff, {0, 11}, {0, -2.0f / falloff}, WarpResult::Applied},
          "r = 1.1");
}

TEST(SW_PointAttractor, ActsOnlyWithinItsBandEdgesIncluded) {
    const WarpResult in = WarpResult::Applied;
    const WarpResult out = WarpResult::Inactive;
    const Case cases[] = {
        {{0, 0}, 1.0f, 2, 10.0f, kOff, {10, 0}, {-1, 0}, in},
        {{0, 0}, 1.0f, 2, 10.0f, kOff, {10.5f, 0}, {0, 0}, out},
        {{0, 0}, 1.0f, 2, kOff, 5.0f, {4.9f, 0}, {0, 0}, out},
        {{0, 0}, 1.0f, 2, kOff, 5.0f, {5, 0}, {-1, 0}, in},
        // 0 is a limit, any negative value is none.
        {{0, 0}, 1.0f, 2, 0.0f, kOff, {0, 0}, {0, 0}, in},
        {{0, 0}, 1.0f, 2, 0.0f, kOff, {0.1f, 0}, {0, 0}, out},
        {{0, 0}, 1.0f, 2, -3.0f, -0.5f, {20, 0}, {-0.25f, 0}, in},
    };
    for (const Case& c : cases) {
        Check(c, "band");
    }
    // Outside the band the velocity it had is kept as it was.
    SW_PointAttractor attractor("A", 0.0f, 0.0f, 1.0f, 2);
    attractor.MaxRange() = 10.0f;
    Particle p;
    p.position = Vector2(10.5f, 0.0f);
    p.velocity = Vector2(0.25f, -0.5f);
    EXPECT_EQ(WarpResult::Inactive, attractor.Apply(p));
    EXPECT_SAME_VECTOR(Vector2(0.25f, -0.5f), p.velocity);
}

TEST(SW_PointAttractor, ReadsItsPositionAndRangeAtEachApplication) {
    SW_PointAttractor attractor("Absorb1", 200.0f, 100.0f, -1.0f, 4);
    Particle p;
    p.position = Vector2(20.0f, 0.0f);
    attractor.PositionX() = 0.0f;
    attractor.PositionY() = 0.0f;
    attractor.Apply(p);
    EXPECT_SAME_VECTOR(Vector2(0.0625f, 0.0f), p.velocity);
    attractor.MaxRange() = 19.0f;
    EXPECT_EQ(WarpResult::Inactive, attractor.Apply(p));
    EXPECT_SAME_VECTOR(Vector2(0.0625f, 0.0f), p.velocity);
}

TEST(SW_PointAttractor, AnInfiniteFalloffLeavesTheVelocityAlone) {
    SW_PointAttractor attractor("A", 0.0f, 0.0f, 1.0f, 3);
    Particle p;
    p.position = Vector2(1e18f, 0.0f);  // r = 1e17, cubed beyond the largest float
    p.velocity = Vector2(0.5f, 0.25f);
    EXPECT_EQ(WarpResult::Applied, attractor.Apply(p));
    EXPECT_SAME_VECTOR(Vector2(0.5f, 0.25f), p.velocity);

    // The largest exponent ends as soon as the product is infinite.
    SW_PointAttractor steep("A", 0.0f, 0.0f, 1.0f, kIntMax);
    p.position = Vector2(20.0f, 0.0f);
    EXPECT_EQ(WarpResult::Applied, steep.Apply(p));
    EXPECT_SAME_VECTOR(Vector2(0.5f, 0.25f), p.velocity);
}

TEST(SW_PointAttractor, NotANumberRunsThrough) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SW_PointAttractor attractor("A", 0.0f, 0.0f, 1.0f, 2);
    attractor.MaxRange() = 10.0f;
    attractor.MinRange() = 1.0f;
    Particle p;
    p.position = Vector2(nan, 0.0f);
    // A NaN distance fails no comparison with the band, so the attractor acts, with NaN.
    EXPECT_EQ(WarpResult::Applied, attractor.Apply(p));
    EXPECT_TRUE(std::isnan(p.velocity.x) && std::isnan(p.velocity.y));

    SW_PointAttractor unbounded("A", 0.0f, 0.0f, 1.0f, 2);
    unbounded.MaxRange() = nan;  // a NaN limit is no limit: it is not 0 or greater
    Particle q;
    q.position = Vector2(20.0f, 0.0f);
    EXPECT_EQ(WarpResult::Applied, unbounded.Apply(q));
    EXPECT_SAME_VECTOR(Vector2(-0.25f, 0.0f), q.velocity);
}

// The step applies a leading attractor to all particles at once (ApplyToEach): every particle
// must get what Apply gives it, bit for bit, wherever it lies and whatever its velocity, in
// pools longer than one batch.
TEST(SW_PointAttractor, ApplyToEachGivesEveryParticleWhatApplyGives) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float signalling = FromBits(0x7f800001);
    // Positions around (3, 4), where most of the attractors are: on the point, within 10 pixels,
    // beyond, far, at the band's edges, out of range, not a number.
    const Vector2 positions[] = {
        {3, 4},      {3.5f, 4}, {9, 12},  {13, 4}, {3, -96}, {1e30f, 4},   {inf, 4},
        {-inf, inf}, {nan, 4},  {3, nan}, {11, 4}, {3, 5},   {0.1f, 0.2f}, {-7, 4.5f},
    };
    const Vector2 velocities[] = {{0, 0}, {0.25f, -1}, {signalling, 0}, {nan, 2}, {-0.0f, 0}};
    struct Settings {
        Vector2 point;
        float strength;
        std::int32_t exponent;
        float maxRange;
        float minRange;
    };
    const Settings settings[] = {
        {{3, 4}, -1.0f, 4, kOff, kOff},      // the demo's repulsor
        {{3, 4}, 0.3f, 1, 8.0f, 1.0f},       // a band within 10 pixels
        {{3, 4}, 2.0f, 2, 20.0f, kOff},      // a band past 10 pixels
        {{3, 4}, 1.0f, 0, kOff, 0.0f},       // no falloff
        {{3, 4}, 1.0f, 100000, kOff, kOff},  // a long product
        // Placed on a NaN of its own: against a particle's NaN, which one a sum keeps depends on
        // the order of the operands.
        {{FromBits(0x7fc00123), 4}, 1.0f, 1, kOff, kOff},
    };
    for (const Settings& s : settings) {
        SW_PointAttractor batch("A", s.point.x, s.point.y, s.strength, s.exponent);
        SW_PointAttractor single("A", s.point.x, s.point.y, s.strength, s.exponent);
        for (SW_PointAttractor* a : {&batch, &single}) {
            a->MaxRange() = s.maxRange;
            a->MinRange() = s.minRange;
        }
        // 70 particles of every combination: more than one batch of 64.
        std::vector<Particle> pool;
        for (std::size_t i = 0; i < 70; ++i) {
            Particle p;
            p.position = positions[i % std::size(positions)];
            p.velocity = velocities[(i / std::size(positions)) % std::size(velocities)];
            pool.push_back(p);
        }
        std::vector<Particle> expected = pool;
        for (Particle& p : expected) {
            single.Apply(p);
        }
        batch.ApplyToEach(pool.data(), static_cast<std::int32_t>(pool.size()));
        for (std::size_t i = 0; i < pool.size(); ++i) {
            EXPECT_SAME_VECTOR(expected[i].velocity, pool[i].velocity)
                << "particle " << i << ", strength " << s.strength << ", exponent " << s.exponent;
            EXPECT_SAME_VECTOR(expected[i].position, pool[i].position);
        }
    }
}

}  // namespace
}  // namespace nimbrel
