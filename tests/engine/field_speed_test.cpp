/*
 * Applies a constant-vector warp and a speed-scaling warp directly to single particles, with no
 * emitter or step in between. Each test builds a particle, calls Apply and compares the resulting
 * velocity with values that include float rounding, while position and age act as witnesses that
 * nothing else was touched.
 */
#include <gtest/gtest.h>

#include <vector>

#include <nimbrel/engine/warps/sw_field.h>
#include <nimbrel/engine/warps/sw_speed_multiplier.h>
#include "tests/engine/test_support.h"

namespace nimbrel {
namespace {

using test::FromBits;

// The age is set to a nonzero value so that a warp resetting it would be noticed.
Particle Moving(Vector2 position, Vector2 velocity) {
    Particle p;
    p.position = position;
    p.velocity = velocity;
    p.age = 3;
    return p;
}

TEST(SW_Field, AddsItsVectorOnEveryApplication) {
    SW_Field gravity("Gravity", 0.0f, 0.3f);
    Particle p;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(WarpResult::Applied, gravity.Apply(p));
    }
    // Ten float sums of 0.3 fall one unit short of 3.
    EXPECT_SAME_VECTOR(Vector2(0.0f, FromBits(0x403fffff)), p.velocity);
    // Floats between 2 and 4 are 2^-22 apart, so this decimal names the same value as the bits
    // above.
    EXPECT_SAME_FLOAT(2.9999998f, p.velocity.y);

    // Position and speed make no difference, and only the velocity changes.
    SW_Field wind("Wind", -1.5f, 1e-7f);
    Particle q = Moving({1e6f, -40.0f}, {7.25f, 1.0f});
    EXPECT_EQ(WarpResult::Applied, wind.Apply(q));
    EXPECT_SAME_VECTOR(Vector2(7.25f + -1.5f, 1.0f + 1e-7f), q.velocity);
    EXPECT_SAME_VECTOR(Vector2(1e6f, -40.0f), q.position);
    EXPECT_EQ(3, q.age);
}

TEST(SW_SpeedMultiplier, MultipliesOrCapsTheVelocity) {
    struct Case {
        float maxSpeed;
        Vector2 velocity;
        Vector2 expected;
    };
    const float f = 0.98f;
    const Case cases[] = {
        {-1.0f, {10.0f, 0.0f}, {10.0f * f, 0.0f}},
        {-1e30f, {10.0f, -4.0f}, {10.0f * f, -4.0f * f}},  // any negative cap is no cap
        {5.0f, {6.0f, 8.0f}, {3.0f, 4.0f}},                // capped, and not multiplied
        {5.0f, {3.0f, 4.0f}, {3.0f * f, 4.0f * f}},        // exactly at the cap
        {0.0f, {6.0f, 8.0f}, {0.0f, 0.0f}},                // 0 is a cap: it stops the particle
        {0.0f, {0.0f, 0.0f}, {0.0f * f, 0.0f * f}},
    };
    // (6, 8) has speed 10, so a cap of 5 halves it to (3, 4). At exactly 5 the cap does not act
    // and the factor applies instead.
    for (const Case& c : cases) {
        SW_SpeedMultiplier drag("AirResistance", f);
        drag.MaxSpeed() = c.maxSpeed;
        Particle p = Moving({1.0f, 2.0f}, c.velocity);
        EXPECT_EQ(WarpResult::Applied, drag.Apply(p));
        EXPECT_SAME_VECTOR(c.expected, p.velocity) << "cap " << c.maxSpeed;
        EXPECT_SAME_VECTOR(Vector2(1.0f, 2.0f), p.position);
    }
}

TEST(SW_SpeedMultiplier, HasNoCapUntilOneIsSetAndMultipliesOnceCapped) {
    SW_SpeedMultiplier drag("AirResistance", 0.5f);
    EXPECT_SAME_FLOAT(-1.0f, drag.MaxSpeed());
    // Speed 1000 is halved to 500 without a cap; the cap of 5 then scales by 0.01 to (3, 4). That
    // is no longer above the cap, so the last call halves again.
    Particle p = Moving({}, {600.0f, 800.0f});
    drag.Apply(p);
    EXPECT_SAME_VECTOR(Vector2(300.0f, 400.0f), p.velocity);
    drag.MaxSpeed() = 5.0f;
    drag.Apply(p);
    EXPECT_SAME_VECTOR(Vector2(3.0f, 4.0f), p.velocity);
    drag.Apply(p);
    EXPECT_SAME_VECTOR(Vector2(1.5f, 2.0f), p.velocity);
}

}  // namespace
}  // namespace nimbrel
