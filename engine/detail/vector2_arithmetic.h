#pragma once

// The arithmetic of Vector2's operations, for the engine's own files only: Vector2's members
// are defined from it for the engine's users, and the engine's files use it, never the members,
// so that it can be inlined. Every
// function has internal linkage, so each engine file carries its own copy, built with the
// engine's floating-point flags whatever a program that embeds the engine is built with.

#include <cmath>

#include <nimbrel/engine/detail/made_nan.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel::vector_arithmetic {
namespace {

// Each operation keeps the engine's NaN rule (detail/made_nan.h).
inline Vector2 Add(Vector2 a, Vector2 b) {
    return Vector2(detail::MadeNaN(a.x + b.x, a.x, b.x), detail::MadeNaN(a.y + b.y, a.y, b.y));
}

// b minus a.
inline Vector2 SubtractFrom(Vector2 a, Vector2 b) {
    return Vector2(detail::MadeNaN(b.x - a.x, b.x, a.x), detail::MadeNaN(b.y - a.y, b.y, a.y));
}

inline float Dot(Vector2 a, Vector2 b) {
    const auto dot = static_cast<float>(static_cast<double>(a.x) * static_cast<double>(b.x) +
                                        static_cast<double>(a.y) * static_cast<double>(b.y));
    return detail::MadeNaN(dot, a.x, b.x, a.y, b.y);
}

inline float Length(Vector2 a) {
    const float squared = static_cast<float>(static_cast<double>(a.x) * static_cast<double>(a.x) +
                                             static_cast<double>(a.y) * static_cast<double>(a.y));
    return static_cast<float>(std::sqrt(static_cast<double>(squared)));
}

inline Vector2 Normalized(Vector2 a) {
    const float length = Length(a);
    if (length == 0.0f) {
        return Vector2();
    }
    return Vector2(detail::MadeNaN(a.x / length, a.x, length),
                   detail::MadeNaN(a.y / length, a.y, length));
}

inline Vector2 Scale(float s, Vector2 v) {
    return Vector2(detail::MadeNaN(s * v.x, s, v.x), detail::MadeNaN(s * v.y, s, v.y));
}

inline Vector2 Scale(Vector2 v, float s) {
    return Vector2(detail::MadeNaN(v.x * s, v.x, s), detail::MadeNaN(v.y * s, v.y, s));
}

}  // namespace
}  // namespace nimbrel::vector_arithmetic
