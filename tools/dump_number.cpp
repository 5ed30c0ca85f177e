#include "tools/dump_number.h"

#include <bit>
#include <cstdint>
#include <cstdio>

namespace nimbrel {

namespace {

// The double of value's value, exactly (a NaN keeps its sign and payload, made quiet, as the
// hardware's widening does).
double Widened(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint64_t sign = static_cast<std::uint64_t>(bits >> 31) << 63;
    const std::uint32_t exponent = (bits >> 23) & 0xffu;
    std::uint64_t mantissa = bits & 0x007fffffu;
    std::uint64_t wide = 0;
    if (exponent == 0xffu) {
        const std::uint64_t quiet = mantissa != 0 ? std::uint64_t{1} << 51 : 0;
        wide = 0x7ffull << 52 | mantissa << 29 | quiet;
    } else if (exponent != 0) {
        wide = static_cast<std::uint64_t>(exponent - 127 + 1023) << 52 | mantissa << 29;
    } else if (mantissa != 0) {
        // A subnormal, mantissa * 2^-149: normal as a double, with its top bit as the implicit one.
        const int top = std::bit_width(mantissa) - 1;
        mantissa &= ~(std::uint64_t{1} << top);
        wide = static_cast<std::uint64_t>(top - 149 + 1023) << 52 | mantissa << (52 - top);
    }
    return std::bit_cast<double>(sign | wide);
}

}  // namespace

void AppendDumpNumber(std::string& text, float value) {
    char number[32];
    const int length = std::snprintf(number, sizeof number, "%.9g", Widened(value));
    text.append(number, static_cast<std::size_t>(length));
}

}  // namespace nimbrel
