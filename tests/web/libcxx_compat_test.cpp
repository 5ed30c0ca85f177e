// The WebAssembly build reads and writes floats through web/toolchain/libcxx_compat.h; here the
// same code runs natively against the standard library's std::from_chars and std::to_chars.
#include "web/toolchain/libcxx_compat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace nimbrel {
namespace {

// The reference text. to_chars writes no terminating NUL, so the string is built from the returned
// end pointer.
std::string StdText(float value) {
    char text[64];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The same conversion through the compat code; its error code is checked here, so a failed write
// is not mistaken for a wrong text.
std::string CompatText(float value) {
    char text[64];
    const std::to_chars_result result = compat::FloatToChars(text, text + sizeof text, value);
    EXPECT_EQ(result.ec, std::errc{});
    return std::string(text, result.ptr);
}

// Floats of every kind: random bit patterns (every exponent, subnormals), and the edges.
std::vector<float> Samples() {
    // These hand-picked values stand in front of the random ones, so a test that uses only the
    // first part of the samples still covers them. Both zeros are here because their texts differ
    // in the sign.
    std::vector<float> samples = {0.0f,
                                  -0.0f,
                                  1.0f,
                                  -1.0f,
                                  0.1f,
                                  0.3f,
                                  0.98f,
                                  6.283186f,
                                  1e10f,
                                  1e-10f,
                                  123456.0f,
                                  1234567.0f,
                                  12345678.0f,
                                  100.0f,
                                  1e7f,
                                  std::numeric_limits<float>::max(),
                                  std::numeric_limits<float>::min(),
                                  std::numeric_limits<float>::denorm_min(),
                                  16777216.0f};
    // Powers of two, where the interval of texts that read back is lopsided.
    for (int exponent = -149; exponent <= 127; ++exponent) {
        // From 2^-149, the smallest subnormal, to 2^127, the largest power of two a float holds.
        // The neighbour towards zero is added as well; for 2^-149 that neighbour is 0 itself.
        samples.push_back(std::ldexp(1.0f, exponent));
        samples.push_back(std::nextafter(std::ldexp(1.0f, exponent), 0.0f));
    }
    // A fixed seed gives the same samples in each run, so a failure can be repeated.
    std::mt19937 random(17);
    while (samples.size() < 200000) {
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        // Drops NaN, which is unequal to itself, and the infinities, for which value - value is
        // NaN and not 0.
        if (value == value && value - value == 0.0f)
            samples.push_back(value);
    }
    return samples;
}

TEST(LibcxxCompatTest, WritesTheLibrarysShortestText) {
    for (const float value : Samples()) {
        ASSERT_EQ(CompatText(value), StdText(value))
            << "bits " << std::bit_cast<std::uint32_t>(value);
    }
}

TEST(LibcxxCompatTest, ReadsWhatTheLibraryReadsWithItsRangeErrors) {
    // Texts around the limits of float and of the grammar. 7.0064923216240854e-46 lies at about
    // half the smallest subnormal, and 1.0000000596046448 just above the midpoint between 1 and
    // the next float, so both test the rounding. Others, such as "5e" and "1e+", break off inside
    // an exponent, where the reader must stop after the digits before it.
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "1",
                                      "0.1",
                                      "1e-46",
                                      "-1e-46",
                                      "1e-45",
                                      "1.4e-45",
                                      "3.4028235e38",
                                      "3.4028236e38",
                                      "1e39",
                                      "-1e39",
                                      "12.5e-3",
                                      "7.0064923216240854e-46",
                                      "1.0000000596046448",
                                      "0.000000000000000000000000000000000000000011754943",
                                      "5e",
                                      "1e+",
                                      ".5",
                                      "-",
                                      "abc",
                                      "1.",
                                      "00012",
                                      "9e999999999"};
    for (const float value : Samples()) {
        if (texts.size() > 50000)
            break;
        char text[64];
        // 17 significant digits are more than a float needs, so the reader has to round a long
        // text back to the right value.
        std::snprintf(text, sizeof text, "%.17g", static_cast<double>(value));
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        const char* first = text.data();
        const char* last = first + text.size();
        // Both start from the same value, so a reader that wrongly stores something on an error
        // gives itself away against one that leaves it alone.
        float expected = 42.0f;
        float got = 42.0f;
        const std::from_chars_result want = std::from_chars(first, last, expected);
        const std::from_chars_result have = compat::FloatFromChars(first, last, got);
        ASSERT_EQ(have.ec, want.ec) << text;
        // Compares how much of the text was consumed, which matters when only its beginning is a
        // number.
        ASSERT_EQ(have.ptr - first, want.ptr - first) << text;
        // Compares bits because -0 and 0 are equal as floats.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(expected))
            << text << ": expected " << expected << ", got " << got;
    }
}

}  // namespace
}  // namespace nimbrel
