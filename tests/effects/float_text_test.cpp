/*
 * Checks the text-to-float readers and the shortest float writer down to the last bit. Tables pair
 * each text with a status and a value, and one helper runs a table through whichever reader it is
 * given. Decimal text is rounded to the nearest float, while hexadecimal text has to name a float
 * exactly; a value too large is an overflow in both. The last test joins the two directions: it
 * writes floats spread over the finite range and reads each text back with the decimal reader.
 */
#include <nimbrel/effects/detail/float_text.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace nimbrel {
namespace {

using Status = FloatReading::Status;

// Comparing bits tells -0 from 0, which == takes as equal.
std::uint32_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

struct Case {
    const char* text;
    Status status;
    float expected;  // compared bit for bit when status is Ok
};

void ExpectReadings(FloatReading (*read)(std::string_view), const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const FloatReading reading = read(c.text);
        EXPECT_EQ(reading.status, c.status) << c.text;
        // The value counts only when the reading was meant to succeed and did; the 0.0f beside the
        // other statuses is never compared.
        if (c.status == Status::Ok && reading.status == Status::Ok) {
            EXPECT_EQ(Bits(reading.value), Bits(c.expected))
                << c.text << ": expected " << std::hexfloat << c.expected << ", got "
                << reading.value;
        }
    }
}

// From 2^24 on floats are 2 apart, so 16777217 and 16777219 are both ties: the first goes down to
// 16777216, the second up to 16777220, each time to the float whose last bit is 0.
TEST(DecimalFloat, RoundsTheDecimalValueOnceToTheNearestFloatTiesToEven) {
    // 2^-149, about 1.4e-45. Half of it is about 7.006e-46, which is why 7.1e-46 below goes up to
    // it and 7e-46 goes down to zero.
    const float kMin = std::numeric_limits<float>::denorm_min();
    ExpectReadings(
        ReadDecimalFloat,
        {
            {"0.1", Status::Ok, 0x1.99999ap-4f},
            {"0.3", Status::Ok, 0x1.333334p-2f},
            {"-0", Status::Ok, -0.0f},
            {"-0.0e5", Status::Ok, -0.0f},
            {"16777217", Status::Ok, 16777216.0f},  // a tie: to the even neighbour
            {"16777219", Status::Ok, 16777220.0f},
            // Just above the midpoint between 1 and the next float: a double would round it to
            // the midpoint itself, whose tie then goes down to 1. Read directly, it goes up.
            {"1.0000000596046447753906250000000001", Status::Ok, 0x1.000002p0f},
            {"1.000000059604644775390625", Status::Ok, 1.0f},
            // The float range's ends.
            {"3.4028235e38", Status::Ok, std::numeric_limits<float>::max()},
            {"3.4028235677973362e38", Status::Ok, std::numeric_limits<float>::max()},
            {"3.40282356779733661637539395458142568448e38", Status::Overflow, 0.0f},
            {"1e39", Status::Overflow, 0.0f},
            {"-1e400", Status::Overflow, 0.0f},
            {"1.4e-45", Status::Ok, kMin},
            {"7.1e-46", Status::Ok, kMin},  // above half the smallest subnormal
            {"7e-46", Status::Ok, 0.0f},    // below it: zero of the sign
            {"-1e-50", Status::Ok, -0.0f},
            {"1e-400", Status::Ok, 0.0f},
            {"-1e-38", Status::Ok, -0x1.b38fb8p-127f},  // a subnormal
            {"0.0000000000000000000000000000000000000000000000001", Status::Ok, 0.0f},
        });
}

// Exact means that the value fits float's 24 significant bits: 0x1.000002p0 sets the last of them,
// 0x1.000001p0 would need one more. Zeros in front or behind cost nothing, and 0x1p-150 is half
// the smallest subnormal.
TEST(HexFloat, AcceptsOnlyExactFloatsWithPrefixAndExponent) {
    ExpectReadings(ReadHexFloat,
                   {
                       {"0x1.99999ap-4", Status::Ok, 0x1.99999ap-4f},
                       {"-0x1.8p1", Status::Ok, -3.0f},
                       {"+0X1P+1", Status::Ok, 2.0f},
                       {"0x.8p1", Status::Ok, 1.0f},
                       {"0x10p-4", Status::Ok, 1.0f},
                       {"0x0001.000002000p0", Status::Ok, 0x1.000002p0f},
                       {"-0x0p0", Status::Ok, -0.0f},
                       {"0x1p-149", Status::Ok, 0x1p-149f},
                       {"0x1.fffffep127", Status::Ok, 0x1.fffffep127f},
                       {"0x1.0000001p0", Status::Inexact, 0.0f},  // 25 significant bits
                       {"0x1.000001p0", Status::Inexact, 0.0f},
                       {"0x1p-150", Status::Inexact, 0.0f},
                       {"0x1.8p-149", Status::Inexact, 0.0f},
                       {"0x1234567890abcdef1p0", Status::Inexact, 0.0f},
                       {"0x1p128", Status::Overflow, 0.0f},
                       {"0x1.8", Status::NotANumber, 0.0f},   // no exponent
                       {"1.5p0", Status::NotANumber, 0.0f},   // no prefix
                       {"0x1p0f", Status::NotANumber, 0.0f},  // a suffix
                       {"0xp0", Status::NotANumber, 0.0f},
                       {"0x1p", Status::NotANumber, 0.0f},
                       {"", Status::NotANumber, 0.0f},
                   });
}

TEST(ShortestFloatText, ReadsBackToTheSameFloatForEveryKindOfFloat) {
    EXPECT_EQ(ShortestFloatText(0.1f), "0.1");
    EXPECT_EQ(ShortestFloatText(-0.0f), "-0");
    EXPECT_EQ(ShortestFloatText(6.283186f), "6.283186");
    // One digit is enough: the float nearest to 1e-45 is already 2^-149, about 1.4e-45.
    EXPECT_EQ(ShortestFloatText(0x1p-149f), "1e-45");
    // Bit patterns spread over every exponent, subnormals included.
    for (std::uint64_t bits = 0; bits < 0x7F800000u; bits += 7919 * 13) {
        // Below 0x7F800000, the pattern of infinity, all values are finite; the step of 102947
        // hits each exponent's 2^23 patterns about 81 times. Setting the top bit gives the
        // negative twin, and with it -0 for the first pattern.
        for (const std::uint32_t sign : {0u, 0x80000000u}) {
            const float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits) | sign);
            const std::string text = ShortestFloatText(value);
            const FloatReading reading = ReadDecimalFloat(text);
            ASSERT_EQ(reading.status, Status::Ok) << text;
            ASSERT_EQ(Bits(reading.value), Bits(value)) << text;
        }
    }
}

}  // namespace
}  // namespace nimbrel
