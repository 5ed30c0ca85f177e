#include "engine/vector2.h"

#include <cmath>

namespace nimbrel {

Vector2 Vector2::Add(const Vector2& v) const { return Vector2(x + v.x, y + v.y); }

Vector2 Vector2::SubtractFrom(const Vector2& v) const { return Vector2(v.x - x, v.y - y); }

float Vector2::Dot(const Vector2& v) const {
    return static_cast<float>(static_cast<double>(x) * static_cast<double>(v.x) +
                              static_cast<double>(y) * static_cast<double>(v.y));
}

float Vector2::Length() const {
    const float squared = static_cast<float>(static_cast<double>(x) * static_cast<double>(x) +
                                             static_cast<double>(y) * static_cast<double>(y));
    return static_cast<float>(std::sqrt(static_cast<double>(squared)));
}

Vector2 Vector2::Normalized() const {
    const float length = Length();
    if (length == 0.0f) {
        return Vector2();
    }
    return Vector2(x / length, y / length);
}

Vector2 Scale(float s, const Vector2& v) { return Vector2(s * v.x, s * v.y); }

Vector2 Scale(const Vector2& v, float s) { return Vector2(v.x * s, v.y * s); }

}  // namespace nimbrel
