/*
 * Checks what SpotEmitter::Emit writes into new particles and what it takes from the random source
 * to do so. The tests set emission point, angle range, speed, spread and count, call Emit, and
 * read the records back from Particles(). Two contracts run through them: an angle is drawn before
 * a speed, and float results must match to the bit, so the order of draws and the places where
 * values are rounded both matter. Later tests cover the speed band, a moved emission point and the
 * reuse of a freed record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include <nimbrel/engine/random_range.h>
#include <nimbrel/engine/spot_emitter.h>
#include "tests/engine/test_support.h"

namespace nimbrel {
namespace {

using test::Bits;
using test::DrawsMadeBy;
using test::FromBits;

TEST(SpotEmitter, StartsWithOneParticlePerEmitAtTheOriginOverTheFullCircle) {
    SpotEmitter emitter("Water", 1200, 9);
    EXPECT_SAME_VECTOR(Vector2(0.0f, 0.0f), emitter.Position());
    EXPECT_EQ(1, emitter.EmitCount());
    EXPECT_SAME_FLOAT(0.0f, emitter.Speed());
    EXPECT_SAME_FLOAT(0.0f, emitter.SpeedSpread());
    EXPECT_SAME_FLOAT(0.0f, emitter.AngleMin());
    // One unit in the last place above the float nearest 2 pi.
    EXPECT_SAME_FLOAT(FromBits(Bits(static_cast<float>(2.0 * std::numbers::pi)) + 1),
                      emitter.AngleMax());

    EXPECT_TRUE(emitter.Emit());
    ASSERT_EQ(1, emitter.ParticleCount());
    const Particle& p = emitter.Particles()[0];
    EXPECT_SAME_VECTOR(Vector2(0.0f, 0.0f), p.position);
    EXPECT_EQ(0, p.age);
    // Speed 0 times a cosine or sine: zero, of either sign.
    EXPECT_EQ(0.0f, p.velocity.x);
    EXPECT_EQ(0.0f, p.velocity.y);
}

// The angle is drawn before the pool is found full, so a failing Emit costs one draw more than its
// particles need. With 8 places, 5 live and 5 asked for, three fit: 3 + 1 = 4 draws without a
// spread, 3 * 2 + 1 = 7 with one. Emit stops at the first particle that does not fit, which is why
// an empty pool costs one draw whether 1 or 7 are asked for. A count of zero or below succeeds
// without drawing.
TEST(SpotEmitter, DrawsOneAngleThenOneSpeedPerParticleAndOneAngleOnAFullPool) {
    struct Case {
        std::int32_t capacity;
        std::int32_t alreadyLive;
        std::int32_t emitCount;
        float spread;
        bool result;
        std::int32_t liveAfter;
        int draws;
    };
    const Case cases[] = {
        {10, 0, 3, 0.0f, true, 3, 3},  {10, 0, 3, 0.5f, true, 3, 6},
        {8, 5, 5, 0.0f, false, 8, 4},   // three fit, the fourth angle finds the pool full
        {8, 5, 5, -0.5f, false, 8, 7},  // likewise with a speed draw for each that fits
        {0, 0, 1, 0.0f, false, 0, 1},  {0, 0, 7, 0.5f, false, 0, 1},
        {10, 2, 0, 0.5f, true, 2, 0},  {10, 2, -4, 0.5f, true, 2, 0},
    };
    for (const Case& c : cases) {
        SpotEmitter emitter("e", c.capacity, 0);
        emitter.EmitCount() = c.alreadyLive;
        if (c.alreadyLive > 0) {
            ASSERT_TRUE(emitter.Emit());
        }
        emitter.EmitCount() = c.emitCount;
        // Set only after the pool has been filled, so the spread under test affects just the
        // measured Emit.
        emitter.SpeedSpread() = c.spread;
        // Starts as the wrong answer, so a lambda that never ran could not pass.
        bool result = !c.result;
        const int draws = DrawsMadeBy([&] { result = emitter.Emit(); });
        EXPECT_EQ(c.result, result) << "capacity " << c.capacity << ", emitCount " << c.emitCount;
        EXPECT_EQ(c.liveAfter, emitter.ParticleCount()) << "emitCount " << c.emitCount;
        EXPECT_EQ(c.draws, draws) << "capacity " << c.capacity << ", emitCount " << c.emitCount
                                  << ", spread " << c.spread;
    }
}

TEST(SpotEmitter, VelocityComesFromTheAngleDrawThenTheSpeedDraw) {
    const float angleMin = 0.25f;
    // Below angleMin on purpose: the bounds are expected to reach Range in the order given, not
    // sorted.
    const float angleMax = -2.0f;
    const float speed = 2.0f;
    const float spread = 0.5f;
    // The expected particles, from the draws of a source like the emitter's taken in the
    // documented order.
    RandomSource draws;
    // A default-constructed source here and another one below start in the same state, so the same
    // calls yield the same numbers.
    std::vector<Vector2> expected;
    for (int i = 0; i < 3; ++i) {
        const float angle = draws.Range(angleMin, angleMax);
        // The draw must follow the angle's, and the base speed is added after it; swapping the two
        // draws would give each value the other's random number.
        const float s = draws.Range(-spread, spread) + speed;
        // Cosine and sine are computed in double and rounded to float before the multiplication;
        // multiplying first could change the last bit.
        const float cosine = static_cast<float>(std::cos(static_cast<double>(angle)));
        const float sine = static_cast<float>(std::sin(static_cast<double>(angle)));
        expected.emplace_back(cosine * s, sine * s);
    }
    RandomSource source;
    SpotEmitter emitter("e", 3, 0);
    emitter.SetRandomSource(&source);
    emitter.SetAngleRange(angleMin, angleMax);
    emitter.Speed() = speed;
    emitter.SpeedSpread() = spread;
    emitter.EmitCount() = 3;
    ASSERT_TRUE(emitter.Emit());
    // Equal states show that no draw was added or left out, which matching velocities alone would
    // not reveal for draws made after the last particle.
    EXPECT_EQ(source.State(), draws.State()) << "six draws, from the emitter's source alone";
    for (int i = 0; i < 3; ++i) {
        EXPECT_SAME_VECTOR(expected[i], emitter.Particles()[i].velocity) << "particle " << i;
    }
}

TEST(SpotEmitter, AFixedAngleGivesAFixedDirection) {
    struct Case {
        float angle;
        float speed;
        Vector2 expected;
    };
    const float right = 1.5707964f;  // the float nearest pi / 2, a little above it
    const Case cases[] = {
        {0.0f, 2.0f, Vector2(2.0f, 0.0f)},
        // cos of the float just above pi / 2 is about -4.4e-8: a tiny negative x, not 0.
        {right, 2.0f,
         Vector2(static_cast<float>(std::cos(static_cast<double>(right))) * 2.0f, 2.0f)},
        // The sine is rounded to float before the product: the y differs in its last bit from
        // the product rounded once.
        {0.5f, 0.6f, Vector2(FromBits(0x3f06cbf4), FromBits(0x3e934790))},
    };
    for (const Case& c : cases) {
        SpotEmitter emitter("e", 4, 0);
        emitter.Speed() = c.speed;
        // Equal bounds leave the angle no room to vary, and the spread is still 0, so all four
        // particles must have identical velocities.
        emitter.SetAngleRange(c.angle, c.angle);
        emitter.EmitCount() = 4;
        ASSERT_TRUE(emitter.Emit());
        for (int i = 0; i < 4; ++i) {
            EXPECT_SAME_VECTOR(c.expected, emitter.Particles()[i].velocity) << "angle " << c.angle;
        }
    }
    // Guards the table itself: its expected x is about -4.4e-8 * 2 = -8.7e-8, which lies between
    // the two limits.
    EXPECT_LT(cases[1].expected.x, 0.0f);
    EXPECT_GT(cases[1].expected.x, -1e-7f);
}

TEST(SpotEmitter, SpeedsStayInTheBandAroundTheBaseSpeed) {
    SpotEmitter emitter("e", 2000, 0);
    emitter.SetAngleRange(0.0f, 0.0f);  // cos 0 = 1: the x velocity is the speed itself
    // The base speed is left at 0, so the band runs from -0.003 to 0.003. A negative speed is
    // allowed and sends the particle opposite to its angle.
    emitter.SpeedSpread() = 0.003f;
    emitter.EmitCount() = 2000;
    ASSERT_TRUE(emitter.Emit());
    bool negative = false;
    bool positive = false;
    for (std::int32_t i = 0; i < emitter.ParticleCount(); ++i) {
        const float s = emitter.Particles()[i].velocity.x;
        ASSERT_TRUE(s >= -0.003f && s <= 0.003f) << "speed " << s << " of particle " << i;
        negative = negative || s < 0.0f;
        positive = positive || s > 0.0f;
    }
    EXPECT_TRUE(negative && positive) << "the band reaches both signs";
}

TEST(SpotEmitter, ParticlesStartAtTheEmissionPointOfTheirEmit) {
    SpotEmitter emitter("e", 4, 0);
    emitter.PositionX() = 50.0f;
    emitter.PositionY() = 75.0f;
    ASSERT_TRUE(emitter.Emit());
    // Only x changes, and no step runs in between: the first particle must keep 50 while the
    // second takes the new x with the old y of 75.
    emitter.PositionX() = -3.0f;
    ASSERT_TRUE(emitter.Emit());
    EXPECT_SAME_VECTOR(Vector2(50.0f, 75.0f), emitter.Particles()[0].position);
    EXPECT_SAME_VECTOR(Vector2(-3.0f, 75.0f), emitter.Particles()[1].position);
}

TEST(SpotEmitter, AReusedRecordIsWrittenWhole) {
    // A capacity of 1 forces the second Emit into the record that the first one used.
    SpotEmitter emitter("e", 1, 0);
    emitter.Lifetime() = 10;
    emitter.Speed() = 1.0f;
    emitter.SetAngleRange(0.0f, 0.0f);
    ASSERT_TRUE(emitter.Emit());
    for (int i = 0; i < 3; ++i) {
        emitter.Step();
    }
    // By now the record holds position (3, 0) and age 3, and this spoils the velocity too, so a
    // field that Emit failed to write would show.
    emitter.Particles()[0].velocity = Vector2(9.0f, 9.0f);
    emitter.RemoveParticle(0);
    ASSERT_TRUE(emitter.Emit());
    const Particle& p = emitter.Particles()[0];
    EXPECT_SAME_VECTOR(Vector2(0.0f, 0.0f), p.position);
    EXPECT_SAME_VECTOR(Vector2(1.0f, 0.0f), p.velocity);
    EXPECT_EQ(0, p.age);
}

}  // namespace
}  // namespace nimbrel
