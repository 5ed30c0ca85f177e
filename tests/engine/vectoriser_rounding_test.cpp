// The engine's rules round to float between double steps ("float(double(a) + ...)"). A compiler
// that merges two such expressions into one vector sequence must keep each rounding; GCC 12's
// straight-line vectoriser did not, which is why the build turns it off. This is the shape it
// broke: two interpolations side by side, each through a float parameter.
#include <gtest/gtest.h>

#include <cstdint>

namespace {

float Interpolate(std::int32_t draw, float low, float high) {
    const float t = static_cast<float>(static_cast<double>(draw) / 32767.0);
    return static_cast<float>(static_cast<double>(low) +
                              (static_cast<double>(high) - static_cast<double>(low)) *
                                  static_cast<double>(t));
}

[[gnu::noinline]] void InterpolatePair(const std::int32_t* draws, float* out) {
    out[0] = Interpolate(draws[0], -20.0f, 20.0f);
    out[1] = Interpolate(draws[1], -5.0f, 5.0f);
}

TEST(VectoriserRounding, SideBySideInterpolationsKeepTheirRoundings) {
    // Expected values worked out with every rounding of the rule, outside this code.
    struct Case {
        std::int32_t draws[2];
        float x, y;
    };
    const Case cases[] = {
        {{977, 32767 - 977}, -0x1.2ceadap+4f, 0x1.2ceadap+2f},
        {{1954, 32767 - 1954}, -0x1.19d5b4p+4f, 0x1.19d5b2p+2f},
        {{12345, 32767 - 12345}, -0x1.3b8476p+2f, 0x1.3b8476p+0f},
        {{30000, 32767 - 30000}, 0x1.09f494p+4f, -0x1.09f494p+2f},
    };
    for (const Case& c : cases) {
        float out[2];
        InterpolatePair(c.draws, out);
        EXPECT_EQ(out[0], c.x) << "draw " << c.draws[0];
        EXPECT_EQ(out[1], c.y) << "draw " << c.draws[1];
    }
}

}  // namespace
