// Forced into every compile of the WebAssembly build (cmake/NimbrelEmscripten.cmake): Debian's
// Emscripten ships a C++ library from before std::bit_cast and the floating-point
// std::from_chars and std::to_chars. These stand in for them with the same results: the C
// library's strtof and printf convert exactly (correctly rounded), and the shortest text is the
// first precision that reads back to the same float. The native build compiles the float parts
// too, under their own names, and a test holds them to the standard library's answers.
#pragma once

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace nimbrel::compat {

// std::from_chars(first, last, value, chars_format::general) for a float: an optional '-',
// digits with an optional point, an optional exponent. Out of range (an infinity, or a zero
// from digits that are not all zero) leaves value alone.
inline std::from_chars_result FloatFromChars(const char* first, const char* last, float& value) {
    const char* p = first;
    if (p != last && *p == '-')
        ++p;
    bool nonZero = false;
    std::size_t digitCount = 0;
    for (; p != last && *p >= '0' && *p <= '9'; ++p, ++digitCount)
        nonZero |= *p != '0';
    if (p != last && *p == '.') {
        ++p;
        for (; p != last && *p >= '0' && *p <= '9'; ++p, ++digitCount)
            nonZero |= *p != '0';
    }
    if (digitCount == 0)
        return {first, std::errc::invalid_argument};
    if (p != last && (*p == 'e' || *p == 'E')) {
        const char* exponent = p + 1;
        if (exponent != last && (*exponent == '+' || *exponent == '-'))
            ++exponent;
        if (exponent != last && *exponent >= '0' && *exponent <= '9') {
            p = exponent;
            while (p != last && *p >= '0' && *p <= '9')
                ++p;
        }
    }
    const std::size_t length = static_cast<std::size_t>(p - first);
    char small[128];
    char* text = length < sizeof small ? small : static_cast<char*>(std::malloc(length + 1));
    if (text == nullptr)
        return {first, std::errc::not_enough_memory};
    std::memcpy(text, first, length);
    text[length] = '\0';
    const float parsed = std::strtof(text, nullptr);
    if (text != small)
        std::free(text);
    const float magnitude = parsed < 0 ? -parsed : parsed;
    if (magnitude > 3.40282347e38f || (parsed == 0.0f && nonZero)) {
        return {p, std::errc::result_out_of_range};
    }
    value = parsed;
    return {p, std::errc{}};
}

// std::to_chars(first, last, value) for a float: the fewest significant digits that read back
// to value, written fixed or scientific, whichever is shorter (fixed on a tie).
inline std::to_chars_result FloatToChars(char* first, char* last, float value) {
    char out[64];
    std::size_t n = 0;
    if (value != value) {
        n = static_cast<std::size_t>(
            std::snprintf(out, sizeof out, "%s", std::signbit(value) ? "-nan" : "nan"));
    } else if (value == 0.0f || value > 3.40282347e38f || value < -3.40282347e38f) {
        n = static_cast<std::size_t>(std::snprintf(
            out, sizeof out, "%s",
            value == 0.0f ? (std::signbit(value) ? "-0" : "0") : (value < 0 ? "-inf" : "inf")));
    } else {
        // The fewest digits that read back: at each count the correctly rounded digits, or
        // one unit above or below them, which can be the only ones inside the float's interval
        // where it is lopsided (at a power of two).
        const bool negative = value < 0;
        const float magnitude = negative ? -value : value;
        long long mantissa = 0;
        int exponent = 0;  // of the first digit
        int digitCount = 0;
        for (int precision = 1; precision <= 9 && digitCount == 0; ++precision) {
            char scientific[32];
            std::snprintf(scientific, sizeof scientific, "%.*e", precision - 1,
                          static_cast<double>(magnitude));
            long long rounded = 0;
            for (const char* c = scientific; *c != 'e'; ++c) {
                if (*c != '.')
                    rounded = rounded * 10 + (*c - '0');
            }
            const int firstExponent = std::atoi(std::strchr(scientific, 'e') + 1);
            for (const long long candidate : {rounded, rounded + 1, rounded - 1}) {
                char text[40];
                std::snprintf(text, sizeof text, "%llde%d", candidate,
                              firstExponent - (precision - 1));
                if (candidate > 0 && std::strtof(text, nullptr) == magnitude) {
                    mantissa = candidate;
                    int length = std::snprintf(text, sizeof text, "%lld", candidate);
                    exponent = firstExponent + (length - precision);
                    while (mantissa % 10 == 0)
                        mantissa /= 10, --length;
                    digitCount = length;
                    break;
                }
            }
        }
        char digits[24] = {};
        std::snprintf(digits, sizeof digits, "%lld", mantissa);
        // Scientific as the standard library writes it: e+XX with at least two digits.
        char sci[32];
        int sciLength = 0;
        if (negative)
            sci[sciLength++] = '-';
        sci[sciLength++] = digits[0];
        if (digitCount > 1) {
            sci[sciLength++] = '.';
            for (int i = 1; i < digitCount; ++i)
                sci[sciLength++] = digits[i];
        }
        sciLength +=
            std::snprintf(sci + sciLength, sizeof sci - static_cast<std::size_t>(sciLength),
                          "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
        char fixed[64];
        int fixedLength = 0;
        if (negative)
            fixed[fixedLength++] = '-';
        if (exponent >= digitCount - 1 && value == std::trunc(value)) {
            // An integer: among the texts of this length the exact one is the closest.
            fixedLength = std::snprintf(fixed, sizeof fixed, "%.0f", static_cast<double>(value));
        } else if (exponent >= digitCount - 1) {
            for (int i = 0; i < digitCount; ++i)
                fixed[fixedLength++] = digits[i];
            for (int i = 0; i < exponent - (digitCount - 1); ++i)
                fixed[fixedLength++] = '0';
        } else if (exponent >= 0) {
            for (int i = 0; i < digitCount; ++i) {
                fixed[fixedLength++] = digits[i];
                if (i == exponent)
                    fixed[fixedLength++] = '.';
            }
        } else {
            fixed[fixedLength++] = '0';
            fixed[fixedLength++] = '.';
            for (int i = 0; i < -exponent - 1; ++i)
                fixed[fixedLength++] = '0';
            for (int i = 0; i < digitCount; ++i)
                fixed[fixedLength++] = digits[i];
        }
        const bool useFixed = fixedLength <= sciLength;
        n = static_cast<std::size_t>(useFixed ? fixedLength : sciLength);
        std::memcpy(out, useFixed ? fixed : sci, n);
    }
    if (static_cast<std::size_t>(last - first) < n)
        return {last, std::errc::value_too_large};
    std::memcpy(first, out, n);
    return {first + n, std::errc{}};
}

}  // namespace nimbrel::compat

#if defined(__EMSCRIPTEN__)
namespace std {
#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From), "bit_cast between types of different sizes");
    return __builtin_bit_cast(To, from);
}
#endif
#if !defined(__cpp_lib_to_chars)
inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format format = chars_format::general) {
    (void)format;
    return nimbrel::compat::FloatFromChars(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, float value) {
    return nimbrel::compat::FloatToChars(first, last, value);
}
#endif
}  // namespace std
#endif
