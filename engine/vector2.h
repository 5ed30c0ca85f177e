#pragma once

namespace nimbrel {

// A point or a displacement in screen pixels: x grows to the right, y grows downward.
// Every operation returns a new value; none changes its receiver or its argument.
// Compound operations are evaluated in double precision and rounded to float only at fixed
// points, so results are identical on every build (see vector2.cpp).
struct Vector2 {
    float x;
    float y;

    Vector2(float x = 0.0f, float y = 0.0f) : x(x), y(y) {}

    // (x + v.x, y + v.y)
    Vector2 Add(const Vector2& v) const;
    // v minus this: the displacement from this point to v. The only subtraction; mind the order.
    Vector2 SubtractFrom(const Vector2& v) const;
    // x*v.x + y*v.y in double precision, rounded once.
    float Dot(const Vector2& v) const;
    // sqrt of the squared length; both the square and the root are rounded to float.
    float Length() const;
    // (x / L, y / L); (0, 0) when L is exactly 0.
    Vector2 Normalized() const;
};

// (s*v.x, s*v.y); both overloads give identical results.
Vector2 Scale(float s, const Vector2& v);
Vector2 Scale(const Vector2& v, float s);

}  // namespace nimbrel
