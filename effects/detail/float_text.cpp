#include <nimbrel/effects/detail/float_text.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace nimbrel {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexDigit(char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The decimal exponent of the first nonzero digit of a JSON number (its order of magnitude),
// clamped far outside the float range; a number with no nonzero digit gives a large negative
// value. Only used to tell an overflow from an underflow.
std::int64_t DecimalMagnitude(std::string_view text) {
    constexpr std::int64_t kFar = 1'000'000;
    std::size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    std::int64_t integerDigits = 0;
    std::int64_t leadingPosition = -kFar;  // position of the first nonzero digit, 1 = units
    bool seenNonzero = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        ++integerDigits;
        if (!seenNonzero && text[i] != '0') {
            seenNonzero = true;
            leadingPosition = integerDigits;
        }
    }
    if (seenNonzero) {
        leadingPosition = integerDigits - leadingPosition;  // 10^this
    }
    if (i < text.size() && text[i] == '.') {
        std::int64_t place = 0;
        for (++i; i < text.size() && IsDigit(text[i]); ++i) {
            --place;
            if (!seenNonzero && text[i] != '0') {
                seenNonzero = true;
                leadingPosition = place;
            }
        }
    }
    if (!seenNonzero) {
        return -kFar;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negative = text[i] == '-';
            ++i;
        }
        std::int64_t exponent = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            if (exponent < kFar) {
                exponent = exponent * 10 + (text[i] - '0');
            }
        }
        leadingPosition += negative ? -exponent : exponent;
    }
    return leadingPosition;
}

}  // namespace

FloatReading ReadDecimalFloat(std::string_view text) {
    FloatReading reading;
    float value = 0.0f;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const std::from_chars_result result =
        std::from_chars(first, last, value, std::chars_format::general);
    if (result.ptr != last ||
        (result.ec != std::errc{} && result.ec != std::errc::result_out_of_range)) {
        return reading;
    }
    if (result.ec == std::errc::result_out_of_range) {
        // The correctly rounded result is an infinity or a zero; only the first is an error.
        if (DecimalMagnitude(text) >= 0) {
            reading.status = FloatReading::Status::Overflow;
            return reading;
        }
        value = text[0] == '-' ? -0.0f : 0.0f;
    }
    reading.status = FloatReading::Status::Ok;
    reading.value = value;
    return reading;
}

FloatReading ReadHexFloat(std::string_view text) {
    FloatReading reading;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (text.size() < i + 2 || text[i] != '0' || (text[i + 1] != 'x' && text[i + 1] != 'X')) {
        return reading;
    }
    i += 2;
    // The digits as one hexadecimal integer times 2^exponent2; only the significant digits
    // (leading and trailing zeros dropped) are kept.
    std::uint64_t mantissa = 0;
    std::int64_t exponent2 = 0;
    std::int32_t significantDigits = 0;
    std::int32_t pendingZeros = 0;  // zeros after the last nonzero digit
    bool tooManyDigits = false;
    bool anyDigit = false;
    bool seenPoint = false;
    for (; i < text.size(); ++i) {
        if (text[i] == '.' && !seenPoint) {
            seenPoint = true;
            continue;
        }
        const int digit = HexDigit(text[i]);
        if (digit < 0) {
            break;
        }
        anyDigit = true;
        if (seenPoint) {
            exponent2 -= 4;
        }
        if (digit == 0) {
            if (significantDigits > 0) {
                ++pendingZeros;
            }
            continue;
        }
        // A nonzero digit: the zeros before it become significant.
        for (; pendingZeros > 0; --pendingZeros) {
            if (++significantDigits > 15) {
                tooManyDigits = true;
            } else {
                mantissa <<= 4;
            }
        }
        if (++significantDigits > 15) {
            tooManyDigits = true;
        } else {
            mantissa = (mantissa << 4) | static_cast<std::uint64_t>(digit);
        }
    }
    // Trailing zeros scale instead of widening the mantissa.
    exponent2 += 4 * static_cast<std::int64_t>(pendingZeros);
    if (!anyDigit || i >= text.size() || (text[i] != 'p' && text[i] != 'P')) {
        return reading;
    }
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negativeExponent = text[i] == '-';
        ++i;
    }
    if (i >= text.size()) {
        return reading;
    }
    std::int64_t exponent = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) {
            return reading;
        }
        if (exponent < 1'000'000) {
            exponent = exponent * 10 + (text[i] - '0');
        }
    }
    exponent2 += negativeExponent ? -exponent : exponent;

    if (mantissa == 0 && !tooManyDigits) {
        reading.status = FloatReading::Status::Ok;
        reading.value = negative ? -0.0f : 0.0f;
        return reading;
    }
    if (tooManyDigits) {
        // More than 15 significant hexadecimal digits span more than 24 bits.
        reading.status = FloatReading::Status::Inexact;
        return reading;
    }
    const int trailingZeroBits = std::countr_zero(mantissa);
    mantissa >>= trailingZeroBits;
    exponent2 += trailingZeroBits;
    const int bits = std::bit_width(mantissa);
    const std::int64_t leadingExponent = exponent2 + bits - 1;
    if (leadingExponent > 127) {
        reading.status = FloatReading::Status::Overflow;
        return reading;
    }
    // A float holds 24 significant bits, and nothing below 2^-149.
    if (bits > 24 || exponent2 < -149) {
        reading.status = FloatReading::Status::Inexact;
        return reading;
    }
    const float magnitude = std::ldexp(static_cast<float>(mantissa), static_cast<int>(exponent2));
    reading.status = FloatReading::Status::Ok;
    reading.value = negative ? -magnitude : magnitude;
    return reading;
}

std::string ShortestFloatText(float value) {
    char text[32];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace nimbrel
