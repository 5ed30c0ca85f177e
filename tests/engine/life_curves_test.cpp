/*
 * Pins down, mostly to the exact value, how a particle's colour, alpha and size follow from its
 * age. ColorGradient and LifeCurve hold stops at positions from 0 to 1 of a lifetime, and At turns
 * an age and a lifetime into a value between the two neighbouring stops, or the nearest stop's
 * value outside them. ParticleLook puts them together: the gradient, or the start and end colours
 * without one, gives the colour, and the alpha curve then scales its alpha. The constructors check
 * the stops, so a bad list throws before any lookup.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include <nimbrel/engine/color_gradient.h>
#include <nimbrel/engine/life_curve.h>
#include <nimbrel/engine/particle_look.h>
#include "tests/engine/test_support.h"

namespace nimbrel {

// Must stay outside the unnamed namespace: GoogleTest finds PrintTo by argument-dependent lookup,
// in the namespace of the colour type. The int conversions print the components as numbers, not
// characters.
inline void PrintTo(const RgbaColor& c, std::ostream* out) {
    *out << "(" << int{c.red} << ", " << int{c.green} << ", " << int{c.blue} << ", " << int{c.alpha}
         << ")";
}

namespace {

TEST(ColorGradient, TwoStopsAtTheEndsAreTheRampForEveryAgeOfALife) {
    struct Ramp {
        RgbColor start, end;
        std::int32_t lifetime;
    };
    const Ramp ramps[] = {
        {{0, 250, 250}, {0, 150, 250}, 99999},  // the Water scene's
        {{0, 0, 0}, {255, 0, 100}, 10},         {{200, 0, 0}, {0, 0, 0}, 3},
        {{255, 255, 255}, {0, 0, 0}, 16777217},  // the lifetime rounds as a float
        {{12, 34, 56}, {200, 100, 0}, 0},       {{1, 2, 3}, {254, 253, 252}, 7},
    };
    for (const Ramp& r : ramps) {
        const ColorGradient gradient{{0.0f, {r.start.red, r.start.green, r.start.blue, 255}},
                                     {1.0f, {r.end.red, r.end.green, r.end.blue, 255}}};
        // Every age of a short life; for the long ones every thousandth and the last few.
        std::vector<std::int32_t> ages;
        // Steps by one up to the lifetime, or up to 100000 if the lifetime is longer. Both ends
        // are included, so a lifetime of 0 still tests age 0.
        for (std::int32_t age = 0; age <= r.lifetime && age <= 100000; ++age) {
            ages.push_back(age);
        }
        // Only the lifetime 16777217 gets here and adds the ages 16777217 down to 16777213. It is
        // 2^24 + 1, which a float cannot hold, so rounding matters most at these ages.
        for (std::int32_t k = 0; k < 5 && r.lifetime > 100000; ++k) {
            ages.push_back(r.lifetime - k);
        }
        for (const std::int32_t age : ages) {
            const RgbColor ramp = RampColor(r.start, r.end, age, r.lifetime);
            // A ramp has no alpha, so both stops of the gradient are opaque and 255 is expected
            // throughout.
            ASSERT_EQ((RgbaColor{ramp.red, ramp.green, ramp.blue, 255}),
                      gradient.At(age, r.lifetime))
                << "age " << age << " of " << r.lifetime;
        }
    }
}

TEST(ColorGradient, InterpolatesEachComponentBetweenItsTwoStops) {
    const ColorGradient gradient{
        {0.0f, {0, 0, 0, 255}}, {0.5f, {200, 100, 0, 255}}, {1.0f, {200, 100, 0, 0}}};
    struct Case {
        std::int32_t age;
        RgbaColor expected;
    };
    // Lifetime 10: the middle stop sits at age 5.
    const Case cases[] = {
        {0, {0, 0, 0, 255}},     {3, {120, 60, 0, 255}},   // 200 * 3 / 5, 100 * 3 / 5
        {4, {160, 80, 0, 255}},  {5, {200, 100, 0, 255}},  // on the stop
        {8, {200, 100, 0, 102}},  // 255 - 153: -255 * 3 / 5 truncated toward zero
        {9, {200, 100, 0, 51}},  {10, {200, 100, 0, 0}},
        {11, {200, 100, 0, 0}},  // past the last stop it holds
        {-3, {0, 0, 0, 255}},
    };
    // Age 9 is 4 of the 5 steps from the middle stop to the last: alpha is 255 - 255 * 4 / 5 = 51,
    // while red and green stay put because both stops share them. A negative age holds the first
    // stop.
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, gradient.At(c.age, 10)) << "age " << c.age;
    }
    // Stops away from the ends hold their colours outside them.
    const ColorGradient inner{{0.25f, {10, 10, 10, 10}}, {0.75f, {20, 20, 20, 20}}};
    // Of a lifetime of 8 the stops sit at ages 2 and 6. Age 1 lies before both, age 4 is halfway
    // and gives 10 + 10 * 2 / 4 = 15, and age 7 lies past both.
    EXPECT_EQ((RgbaColor{10, 10, 10, 10}), inner.At(1, 8));
    EXPECT_EQ((RgbaColor{15, 15, 15, 15}), inner.At(4, 8));
    EXPECT_EQ((RgbaColor{20, 20, 20, 20}), inner.At(7, 8));
    // One stop is a constant colour; lifetime 0 shows the first stop.
    EXPECT_EQ((RgbaColor{1, 2, 3, 4}), (ColorGradient{{0.5f, {1, 2, 3, 4}}}.At(99, 10)));
    // Lifetime 0 has no fraction to compute, so the first stop is shown even though age 7 is past
    // the end.
    EXPECT_EQ((RgbaColor{0, 0, 0, 255}), gradient.At(7, 0));
}

TEST(ColorGradient, StopsAtOnePositionMakeAStepToTheLaterOne) {
    const ColorGradient step{{0.0f, {255, 0, 0, 255}},
                             {0.5f, {255, 0, 0, 255}},
                             {0.5f, {0, 0, 255, 255}},
                             {1.0f, {0, 0, 255, 255}}};
    EXPECT_EQ((RgbaColor{255, 0, 0, 255}), step.At(4, 10));
    // Age 5 is exactly at 0.5, where two stops sit, and the later one wins. Age 4 still lies
    // between the two red stops, so nothing blends across the step.
    EXPECT_EQ((RgbaColor{0, 0, 255, 255}), step.At(5, 10));
    const ColorGradient endStep{
        {0.0f, {255, 0, 0, 255}}, {1.0f, {0, 0, 255, 255}}, {1.0f, {0, 255, 0, 255}}};
    EXPECT_EQ((RgbaColor{0, 255, 0, 255}), endStep.At(10, 10));
    // Blends towards the first stop at 1.0, not the last: red is 255 - 229 = 26 and blue 229, both
    // from 229.5 truncated, and no green shows before the end.
    EXPECT_EQ((RgbaColor{26, 0, 229, 255}), endStep.At(9, 10));
}

TEST(LifeCurve, InterpolatesInDoublePrecisionAndRoundsOnce) {
    const LifeCurve shrink{{0.0f, 4.0f}, {1.0f, 0.0f}};
    EXPECT_SAME_FLOAT(4.0f, shrink.At(0, 3));
    EXPECT_SAME_FLOAT(static_cast<float>(8.0 / 3.0), shrink.At(1, 3));
    EXPECT_SAME_FLOAT(static_cast<float>(4.0 / 3.0), shrink.At(2, 3));
    EXPECT_SAME_FLOAT(0.0f, shrink.At(3, 3));
    EXPECT_SAME_FLOAT(4.0f, shrink.At(2, 0));  // lifetime 0: the first stop
    // 0.1 + (0.7 - 0.1) * 1 / 3 from the floats, not from the decimals.
    const LifeCurve rise{{0.0f, 0.1f}, {1.0f, 0.7f}};
    // The stops are stored as floats, and 0.1f widened to double is not 0.1. Starting from the
    // decimals could change the last bit of the result, which this comparison would notice.
    const double v0 = static_cast<double>(0.1f);
    const double v1 = static_cast<double>(0.7f);
    EXPECT_SAME_FLOAT(static_cast<float>(v0 + (v1 - v0) * 1.0 / 3.0), rise.At(1, 3));
}

TEST(LifeCurves, RefuseEmptyNullCrowdedUnsortedAndOutOfRangeStops) {
    // Zeroed stops all sit at position 0, which is allowed, so the count alone decides below: 1 to
    // 8 stops fit, and 0, 9 and -1 are refused.
    const ColorStop nine[9] = {};
    const CurveStop unsorted[2] = {{0.5f, 1.0f}, {0.25f, 1.0f}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_THROW(ColorGradient(nine, 0), std::invalid_argument);
    EXPECT_THROW(ColorGradient(nine, 9), std::invalid_argument);
    EXPECT_THROW(ColorGradient(nine, -1), std::invalid_argument);
    EXPECT_NO_THROW(ColorGradient(nine, 8));
    // The count 5 is in range, so only the null pointer can be the reason for the refusal.
    EXPECT_THROW(ColorGradient(nullptr, 5), std::invalid_argument);
    EXPECT_THROW(LifeCurve(nullptr, 5), std::invalid_argument);
    EXPECT_THROW(LifeCurve(nullptr, 0), std::invalid_argument);
    EXPECT_THROW(LifeCurve(unsorted, 2), std::invalid_argument);
    // NaN compares false with everything, so a test for "below 0 or above 1" alone would let it
    // through.
    EXPECT_THROW((LifeCurve{{nan, 1.0f}}), std::invalid_argument);
    EXPECT_THROW((LifeCurve{{1.5f, 1.0f}}), std::invalid_argument);
    EXPECT_THROW((LifeCurve{{-0.1f, 1.0f}}), std::invalid_argument);
    EXPECT_THROW((LifeCurve{{0.5f, inf}}), std::invalid_argument);
    EXPECT_THROW((LifeCurve{{0.5f, nan}}), std::invalid_argument);
    EXPECT_THROW((ColorGradient{{0.5f, {}}, {0.4f, {}}}), std::invalid_argument);
    EXPECT_THROW(
        (LifeCurve{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}),
        std::invalid_argument);
}

TEST(ParticleLook, AlphaCurveScalesTheColoursAlphaAndClamps) {
    ParticleLook look;
    // One stop keeps the colour's alpha at 200 for the whole life, so the changes below come from
    // the curve alone: 200 * 0.5 = 100, 200 * 2 = 400 and 200 * -1 = -200.
    look.gradient = ColorGradient{{0.0f, {9, 9, 9, 200}}};
    look.alpha = LifeCurve{{0.0f, 0.5f}, {0.5f, 2.0f}, {1.0f, -1.0f}};
    EXPECT_EQ(100, look.ColorAt({}, {}, 0, 10).alpha);
    EXPECT_EQ(255, look.ColorAt({}, {}, 5, 10).alpha);  // 400 clamps
    EXPECT_EQ(0, look.ColorAt({}, {}, 10, 10).alpha);   // -200 clamps
    // Without a gradient the ramp is opaque before the curve.
    look.gradient.reset();
    look.alpha = LifeCurve{{0.0f, 1.0f}, {1.0f, 0.0f}};
    EXPECT_EQ((RgbaColor{10, 20, 30, 255}), look.ColorAt({10, 20, 30}, {10, 20, 30}, 0, 4));
    EXPECT_EQ(191, look.ColorAt({}, {}, 1, 4).alpha);  // 255 * 0.75 = 191.25
    // No size curve was set, so the size is 1 here although the alpha curve has already fallen to
    // a quarter.
    EXPECT_SAME_FLOAT(1.0f, look.SizeAt(3, 4));
}

TEST(ParticleLook, PixelSizeTruncatesAndStaysInRange) {
    struct Case {
        float size;
        std::int32_t pixels;
    };
    // Converting a NaN or a float too large for the integer type is undefined in C++, so the
    // limits of 0 and 256 have to be applied before the conversion.
    const Case cases[] = {
        {1.0f, 1},
        {1.99f, 1},
        {2.0f, 2},
        {0.99f, 0},
        {0.0f, 0},
        {-3.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {256.0f, 256},
        {1e30f, 256},
        {std::numeric_limits<float>::infinity(), 256},
        {-std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.pixels, ParticlePixelSize(c.size)) << c.size;
    }
}

}  // namespace
}  // namespace nimbrel
