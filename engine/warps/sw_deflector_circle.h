#pragma once

#include <nimbrel/engine/space_warp.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel {

// A collision warp: a round wall that particles bounce off, from outside and from inside alike.
// It never moves the particle; the step decides that, as for the line deflector.
//
// Apply, for a particle at p with velocity v, in double precision from the floats:
// 0. The wall's box runs from c - r to c + r on each axis, each end rounded outward to a float.
//    When the path's two ends (p and p + v, each coordinate a float sum) both lie left of it or
//    above it (x < left, y < top), or both at or beyond its right or bottom (x >= right,
//    y >= bottom): NoContact, without the rest (SpaceWarp::PathMisses; so the step may skip the
//    call). A wall with a NaN or infinite setting or a negative radius has no box.
// 1. dx = p.x - c.x, dy = p.y - c.y; a = vx^2 + vy^2; b = 2 (dx vx + dy vy);
//    q = dx^2 + dy^2 - r^2, each evaluated left to right. A point on the circle (q == 0) counts
//    as outside.
// 2. The path p to p + v crosses the wall at the fraction t of the step:
//    - from outside (q >= 0): only when moving inward (b < 0) with D = b^2 - 4 a q >= 0; then
//      t = (-b - sqrt(D)) / (2 a), the first meeting, and it must be at most 1;
//    - from inside (q < 0): t = (-b + sqrt(D)) / (2 a), the way out, at most 1.
//    No crossing (a particle at rest, NaN, a path that stops short): NoContact, unchanged.
// 3. The wall's normal at the crossing, n = Vector2(float(dx + t vx), float(dy + t vy))
//    .Normalized(), and its tangent d = (-n.y, n.x). Then, exactly as the line deflector mirrors
//    about its direction: along = Scale(d, v.Dot(d)); back = v.SubtractFrom(along);
//    velocity = Scale(along.Add(back), bounce). Contact.
// A particle that starts on the wall and moves outward, or slides along it, is not stopped; one
// that starts on it moving inward bounces back out, so nothing sticks to the wall.
class SW_DeflectorCircle final : public SpaceWarp {
  public:
    SW_DeflectorCircle(const char* name, float x, float y, float radius, float bounce);
    ~SW_DeflectorCircle() = default;

    WarpResult Apply(Particle& particle) override;

    // The wall of centre (x, y) and that radius from now on, as if built there: its promise
    // (SpaceWarp::PathMisses) follows. Between steps only.
    void MoveTo(float x, float y, float radius);
    void SetCircle(Vector2 newCenter, float newRadius) {
        MoveTo(newCenter.x, newCenter.y, newRadius);
    }
    void SetBounce(float factor) { bounce = factor; }

    Vector2 Center() const { return center; }
    float Radius() const { return radius; }
    float Bounce() const { return bounce; }

  private:
    float bounce;
    Vector2 center;
    float radius;
};

}  // namespace nimbrel
