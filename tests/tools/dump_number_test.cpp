// The dump's numbers are the same text whatever floating-point modes the program runs in.
#include "tools/dump_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace nimbrel {
namespace {

std::string Dumped(std::uint32_t bits) {
    std::string text;
    AppendDumpNumber(text, std::bit_cast<float>(bits));
    return text;
}

struct Case {
    std::uint32_t bits;
    const char* text;
};
constexpr Case kCases[] = {
    {.bits = 0x00000000u, .text = "0"},
    {.bits = 0x80000000u, .text = "-0"},
    {.bits = 0x3f800000u, .text = "1"},
    {.bits = 0x3f33bcd3u, .text = "0.702099979"},
    {.bits = 0x80d56cd3u, .text = "-1.95999995e-38"},
    // Subnormals: the smallest, one in the middle, the largest.
    {.bits = 0x00000001u, .text = "1.40129846e-45"},
    {.bits = 0x800d5bf4u, .text = "-1.22684802e-39"},
    {.bits = 0x007fffffu, .text = "1.17549421e-38"},
    {.bits = 0x7f7fffffu, .text = "3.40282347e+38"},
    {.bits = 0xff800000u, .text = "-inf"},
    {.bits = 0xffc00000u, .text = "-nan"},
    {.bits = 0x7fc00000u, .text = "nan"},
};

TEST(DumpNumber, PrintsNineDigitsOfTheFloatsValue) {
    for (const Case& c : kCases) {
        EXPECT_EQ(c.text, Dumped(c.bits)) << std::hex << c.bits;
    }
}

// In the plain modes the hardware's widening is exact: the same text for a spread of bit
// patterns of every class.
TEST(DumpNumber, MatchesTheHardwaresWideningInPlainModes) {
    std::uint32_t bits = 1;
    for (int k = 0; k < 200000; ++k) {
        bits = bits * 1664525u + 1013904223u;
        char expected[32];
        std::snprintf(expected, sizeof expected, "%.9g",
                      static_cast<double>(std::bit_cast<float>(bits)));
        ASSERT_EQ(expected, Dumped(bits)) << std::hex << bits;
    }
}

#if defined(__SSE2__)
// A program linked with -ffast-math starts with flush-to-zero and denormals-are-zero.
TEST(DumpNumber, SubnormalsKeepTheirDigitsUnderDenormalsAreZero) {
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved | 0x8040u);
    std::string texts[std::size(kCases)];
    for (std::size_t k = 0; k < std::size(kCases); ++k) {
        texts[k] = Dumped(kCases[k].bits);
    }
    // What the hardware makes of a subnormal in these modes: the fault this guards against.
    volatile float subnormal = std::bit_cast<float>(0x800d5bf4u);
    volatile double widened = static_cast<double>(subnormal);
    _mm_setcsr(saved);
    EXPECT_EQ(0.0, static_cast<double>(widened))
        << "denormals-are-zero did not take effect: the test proves nothing";
    for (std::size_t k = 0; k < std::size(kCases); ++k) {
        EXPECT_EQ(kCases[k].text, texts[k]) << std::hex << kCases[k].bits;
    }
}
#endif

}  // namespace
}  // namespace nimbrel
