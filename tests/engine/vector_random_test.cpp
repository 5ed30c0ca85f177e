#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <nimbrel/engine/random_range.h>
#include <nimbrel/engine/vector2.h>
#include "tests/engine/test_support.h"

namespace nimbrel {
namespace {

using test::Bits;
using test::FreshDraws;
using test::FromBits;
using test::OnFreshThread;

TEST(Vector2, SubtractFromIsTheArgumentMinusTheReceiver) {
    const Vector2 a(1.0f, 2.0f);
    const Vector2 b(4.0f, 6.0f);
    // b - a = (3, 4), of length exactly 5. The opposite order has the same length, so the signs
    // are checked separately.
    EXPECT_SAME_VECTOR(Vector2(3.0f, 4.0f), a.SubtractFrom(b));
    EXPECT_SAME_VECTOR(Vector2(-3.0f, -4.0f), b.SubtractFrom(a));
    EXPECT_SAME_FLOAT(5.0f, a.SubtractFrom(b).Length());
    // Neither operand changes.
    EXPECT_SAME_VECTOR(Vector2(1.0f, 2.0f), a);
    EXPECT_SAME_VECTOR(Vector2(4.0f, 6.0f), b);
}

TEST(Vector2, AddAndBothScalesRoundEachComponentOnce) {
    const Vector2 v(0.1f, -7.3f);
    // Floats near 7.3 are about 4.8e-7 apart, so adding 1e-8 rounds back to -7.3f.
    EXPECT_SAME_VECTOR(Vector2(0.1f + 0.7f, -7.3f + 1e-8f), v.Add(Vector2(0.7f, 1e-8f)));
    EXPECT_SAME_VECTOR(Vector2(0.1f * 0.98f, -7.3f * 0.98f), Scale(0.98f, v));
    EXPECT_SAME_VECTOR(Scale(0.98f, v), Scale(v, 0.98f));
}

TEST(Vector2, DotRoundsOnceAfterTheSumInDoublePrecision) {
    EXPECT_SAME_FLOAT(0.0f, Vector2(1.0f, 0.0f).Dot(Vector2(0.0f, 1.0f)));
    // (1 + 2^-12)^2 - 1 = 2^-11 + 2^-24 exactly. Rounding the product to float first would
    // lose the 2^-24 and give 2^-11.
    const float a = 1.0f + std::ldexp(1.0f, -12);
    // The two powers are 13 binary places apart, so the sum fits a float's 24-bit significand
    // without rounding.
    const float expected = std::ldexp(1.0f, -11) + std::ldexp(1.0f, -24);
    EXPECT_SAME_FLOAT(expected, Vector2(a, 1.0f).Dot(Vector2(a, -1.0f)));
}

TEST(Vector2, LengthRoundsTheSquaredLengthToFloatBeforeTheRoot) {
    EXPECT_SAME_FLOAT(5.0f, Vector2(-3.0f, 4.0f).Length());
    // 2e19 squared is 4e38, beyond the largest float: the squared length becomes infinite.
    EXPECT_SAME_FLOAT(std::numeric_limits<float>::infinity(), Vector2(2e19f, 0.0f).Length());
    // 1e-23 squared is 1e-46, below half the smallest subnormal: the squared length is 0.
    EXPECT_SAME_FLOAT(0.0f, Vector2(1e-23f, 0.0f).Length());
}

TEST(Vector2, NormalizedOfAVectorWhoseSquaredLengthRoundsToZeroIsZero) {
    const float half = std::ldexp(1.0f, -75);  // squared: 2^-150, a tie that rounds to 0
    // Negative zero and negative components are included because the comparison is by bits: the
    // result must be +0 in both places. For the last entry the squares sum to about 2e-46, still
    // below the tie at 2^-150, about 7e-46.
    const std::vector<Vector2> tiny = {
        {0.0f, 0.0f}, {-0.0f, 0.0f}, {half, 0.0f}, {0.0f, -half}, {1e-23f, 1e-23f}};
    for (const Vector2& v : tiny) {
        EXPECT_SAME_VECTOR(Vector2(0.0f, 0.0f), v.Normalized())
            << "for (" << v.x << ", " << v.y << ")";
    }
    // Just above the tie the squared length rounds up to the smallest subnormal, and the
    // vector is normalised: x / sqrt(2^-149) = 2^-75 / 2^-74.5, rounded.
    const float above = FromBits(Bits(half) + 1);
    const Vector2 n = Vector2(above, 0.0f).Normalized();
    // The root is rounded to float before the division, as the engine's length is. n.x comes to
    // about 0.707, not 1, because the squared length was rounded up so coarsely.
    const float length = static_cast<float>(std::sqrt(static_cast<double>(std::ldexp(1.0f, -149))));
    EXPECT_SAME_FLOAT(above / length, n.x);
    EXPECT_SAME_FLOAT(0.0f, n.y);
}

TEST(Vector2, NormalizedDividesEachComponentByTheRoundedLength) {
    EXPECT_SAME_VECTOR(Vector2(0.6f, 0.8f), Vector2(3.0f, 4.0f).Normalized());
    EXPECT_SAME_VECTOR(Vector2(-0.6f, 0.8f), Vector2(-30.0f, 40.0f).Normalized());
    // The root of 2 is inexact, so the expected components are divided by the rounded float that
    // Length returns.
    const float length = Vector2(1.0f, 1.0f).Length();
    EXPECT_SAME_VECTOR(Vector2(1.0f / length, 1.0f / length), Vector2(1.0f, 1.0f).Normalized());
}

// The generator's rule, written out independently of the engine.
std::vector<std::int32_t> ReferenceDraws(int count) {
    std::vector<std::int32_t> draws;
    std::uint32_t state = 1;
    for (int i = 0; i < count; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which the rule needs; a signed state would
        // overflow.
        state = state * 214013u + 2531011u;
        // Bits 16 to 30 make the draw, from 0 to 32767. The first state is 214013 + 2531011 =
        // 2745024, and shifted right by 16 that is 41.
        draws.push_back(static_cast<std::int32_t>((state >> 16) & 32767u));
    }
    return draws;
}

TEST(RandomSource, TheDefaultStateStartsWith41_18467_6334AndFollowsTheGenerator) {
    const std::vector<std::int32_t> draws = FreshDraws(20000);
    ASSERT_EQ(20000u, draws.size());
    EXPECT_EQ(41, draws[0]);
    EXPECT_EQ(18467, draws[1]);
    EXPECT_EQ(6334, draws[2]);
    EXPECT_EQ(ReferenceDraws(20000), draws);
    // A thread's own source starts there too.
    EXPECT_EQ(
        ReferenceDraws(3), OnFreshThread([] {
            return std::vector<std::int32_t>{NextRandomDraw(), NextRandomDraw(), NextRandomDraw()};
        }));
}

TEST(RandomSource, ThreadsKeepSeparateSequences) {
    struct Seen {
        std::vector<std::int32_t> outer;
        std::vector<std::int32_t> inner;
    };
    const Seen seen = OnFreshThread([] {
        Seen s;
        s.outer.push_back(NextRandomDraw());
        // A thread started midway begins at the start, and leaves this thread's state alone.
        s.inner = OnFreshThread([] {
            return std::vector<std::int32_t>{NextRandomDraw(), NextRandomDraw(), NextRandomDraw()};
        });
        s.outer.push_back(NextRandomDraw());
        s.outer.push_back(NextRandomDraw());
        return s;
    });
    const std::vector<std::int32_t> expected = {41, 18467, 6334};
    EXPECT_EQ(expected, seen.outer);
    EXPECT_EQ(expected, seen.inner);
}

// Range(low, high) of a source at the default state after skipping the given number of draws.
float RangeAfter(int skipped, float low, float high) {
    RandomSource source;
    for (int i = 0; i < skipped; ++i) {
        source.NextDraw();
    }
    return source.Range(low, high);
}

TEST(RandomRange, ReachesBothEndsInEitherOrder) {
    const std::vector<std::int32_t> draws = ReferenceDraws(40000);
    // The index of the first 0 is also the number of draws to skip so that RandomRange itself
    // receives that 0.
    const int zeroAt = static_cast<int>(std::find(draws.begin(), draws.end(), 0) - draws.begin());
    const int maxAt =
        static_cast<int>(std::find(draws.begin(), draws.end(), 32767) - draws.begin());
    // find returns end when the value is absent, which would make the index 40000.
    ASSERT_LT(zeroAt, 40000);
    ASSERT_LT(maxAt, 40000);

    // Draw 0 must give exactly the first argument and draw 32767 exactly the second, with no
    // rounding residue. The last two checks pass the larger bound first: 0 still gives 1 and 32767
    // gives -2.5.
    EXPECT_SAME_FLOAT(-0.003f, RangeAfter(zeroAt, -0.003f, 0.003f));
    EXPECT_SAME_FLOAT(0.003f, RangeAfter(maxAt, -0.003f, 0.003f));
    EXPECT_SAME_FLOAT(1.0f, RangeAfter(zeroAt, 1.0f, -2.5f));
    EXPECT_SAME_FLOAT(-2.5f, RangeAfter(maxAt, 1.0f, -2.5f));
}

TEST(RandomRange, AnEmptyRangeGivesItsValueAndStillDraws) {
    RandomSource source;
    const std::vector<float> values = {source.Range(-0.003f, -0.003f), source.Range(1e30f, 1e30f),
                                       source.Range(0.0f, 0.0f)};
    RandomSource three;
    for (int i = 0; i < 3; ++i) {
        three.NextDraw();
    }
    EXPECT_EQ(source.State(), three.State()) << "each empty range still draws once";
    EXPECT_SAME_FLOAT(-0.003f, values[0]);
    EXPECT_SAME_FLOAT(1e30f, values[1]);
    EXPECT_SAME_FLOAT(0.0f, values[2]);
    EXPECT_EQ(3, test::DrawsMadeBy([] {
                  RandomRange(5.0f, 5.0f);
                  RandomRange(5.0f, 5.0f);
                  RandomRange(5.0f, 5.0f);
              }));
}

TEST(RandomRange, FullCircleFromTheDefaultState) {
    // t = draw / 32767 rounded to float, then 6.283186 * t rounded: draws 41, 18467, 6334
    // give about 0.0078619, 3.5411 and 1.2146.
    RandomSource source;
    std::vector<float> angles;
    for (int i = 0; i < 3; ++i) {
        angles.push_back(source.Range(0.0f, 6.283186f));
    }
    EXPECT_SAME_FLOAT(FromBits(0x3c00cf2b), angles[0]);
    EXPECT_SAME_FLOAT(FromBits(0x4062a192), angles[1]);
    EXPECT_SAME_FLOAT(FromBits(0x3f9b76ea), angles[2]);
}

}  // namespace
}  // namespace nimbrel
