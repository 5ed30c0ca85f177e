#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

// The fuzzers' own model of truncation toward zero, written independently of the engine's:
// the whole number a float truncates to, or nothing when it has no 32-bit integer.
inline std::optional<std::int64_t> TruncatedModel(float value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double truncated = std::trunc(static_cast<double>(value));
    if (truncated < -2147483648.0 || truncated > 2147483647.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(truncated);
}
