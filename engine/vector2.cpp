/*
 * Forwards each Vector2 operation to vector_arithmetic, the functions the warps also call
 * directly, so both routes share one arithmetic. SubtractFrom passes the receiver first and keeps
 * its reversed order: the result is v minus this.
 */
#include <nimbrel/engine/vector2.h>

#include <nimbrel/engine/detail/vector2_arithmetic.h>

namespace nimbrel {

Vector2 Vector2::Add(const Vector2& v) const {
    return vector_arithmetic::Add(*this, v);
}

Vector2 Vector2::SubtractFrom(const Vector2& v) const {
    return vector_arithmetic::SubtractFrom(*this, v);
}

float Vector2::Dot(const Vector2& v) const {
    return vector_arithmetic::Dot(*this, v);
}

float Vector2::Length() const {
    return vector_arithmetic::Length(*this);
}

Vector2 Vector2::Normalized() const {
    return vector_arithmetic::Normalized(*this);
}

Vector2 Scale(float s, const Vector2& v) {
    return vector_arithmetic::Scale(s, v);
}

Vector2 Scale(const Vector2& v, float s) {
    return vector_arithmetic::Scale(v, s);
}

}  // namespace nimbrel
