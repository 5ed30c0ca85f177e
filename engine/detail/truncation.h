#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace nimbrel::detail {
// Internal linkage: every file of the libraries keeps its own copy, built with their flags, so
// that no copy compiled elsewhere (say with -ffast-math, which drops the NaN test) can stand in
// for it at link time.
namespace {

// value truncated toward zero, or nothing when the result is no 32-bit signed integer (NaN and
// infinities included). Converting such a value with a cast would be undefined behaviour.
inline std::optional<std::int32_t> TruncateToInt32(double value) {
    // The open bounds are exact doubles: everything strictly between them truncates into range.
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace
}  // namespace nimbrel::detail
