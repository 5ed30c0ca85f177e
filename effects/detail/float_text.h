#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nimbrel {

// The outcome of reading a float from text: the value, or why there is none.
struct FloatReading {
    enum class Status { Ok, NotANumber, Overflow, Inexact };
    Status status = Status::NotANumber;
    float value = 0.0f;
};

// A JSON number's text (RFC 8259 syntax, already checked) as the 32-bit float nearest to its
// decimal value: rounded to nearest, ties to even, straight from the text and never through a
// double. "-0" is -0.0; a value below half the smallest subnormal becomes a zero of its sign;
// a value whose rounding leaves the float range is Overflow.
FloatReading ReadDecimalFloat(std::string_view text);

// A C hexadecimal float with an optional sign, a required 0x prefix and p exponent and no
// suffix ("-0x1.99999ap-4"). It must be a float exactly: more significant bits than a float
// holds, or a value outside the float range, is Inexact (or Overflow when too large).
FloatReading ReadHexFloat(std::string_view text);

// The shortest decimal text that reads back to exactly value (std::to_chars); value must be
// finite. -0.0 is "-0".
std::string ShortestFloatText(float value);

}  // namespace nimbrel
