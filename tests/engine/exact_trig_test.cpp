#include <bit>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include <nimbrel/engine/exact_trig.h>

namespace nimbrel {
namespace {

TEST(ExactTrig, ExactAtZeroAndCloseToTheLibraryElsewhere) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(ExactSin(0.0)), 0u);
    EXPECT_EQ(ExactCos(0.0), 1.0);
    // Every quadrant, both signs, reduced angles near the quadrant edges and past the fmod
    // threshold: within a few units in the last place of the true value.
    for (double a = -40.0; a <= 40.0; a += 0.0137) {
        EXPECT_NEAR(ExactSin(a), std::sin(a), 4e-16) << a;
        EXPECT_NEAR(ExactCos(a), std::cos(a), 4e-16) << a;
    }
    for (double a : {0.7853981633974483, 2.356194490192345, 1048575.75}) {
        EXPECT_NEAR(ExactSin(a), std::sin(a), 1e-15) << a;
        EXPECT_NEAR(ExactCos(a), std::cos(a), 1e-15) << a;
    }
    // Past 2^20 the reduction by the double nearest 2 pi drifts: still the same bits
    // everywhere, no longer close.
    EXPECT_NEAR(ExactSin(-3.0e7), std::sin(-3.0e7), 1e-8);
    EXPECT_TRUE(std::isnan(ExactSin(INFINITY)));
    EXPECT_TRUE(std::isnan(ExactCos(NAN)));
}

TEST(ExactTrig, TheRuleGivesTheseBits) {
    // Pinned: a build whose arithmetic differs (a fused multiply-add, another polynomial)
    // changes at least one of them.
    struct Case {
        double angle;
        std::uint64_t sinBits;
        std::uint64_t cosBits;
    };
    const Case cases[] = {
        {0.5, 0x3fdeaee8744b05f0, 0x3fec1528065b7d50},
        {2.5, 0x3fe326af0dcfcab0, 0xbfe9a2f7ef858b7d},
        {-100.25, 0x3fd1bf00980dc35d, 0x3feebec72ba6b0ec},
    };
    for (const Case& c : cases) {
        const SinCos both = ExactSinCos(c.angle);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(both.sin), c.sinBits) << c.angle;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(both.cos), c.cosBits) << c.angle;
    }
}

TEST(ExactTrig, FloatVersionRoundsTheDoubleOnce) {
    for (float a = -7.0f; a <= 7.0f; a += 0.25f) {
        const SinCos wide = ExactSinCos(static_cast<double>(a));
        const SinCosF narrow = ExactSinCosF(a);
        EXPECT_EQ(narrow.sin, static_cast<float>(wide.sin));
        EXPECT_EQ(narrow.cos, static_cast<float>(wide.cos));
    }
}

}  // namespace
}  // namespace nimbrel
