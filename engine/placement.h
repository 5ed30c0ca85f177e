#pragma once

#include <nimbrel/engine/exact_trig.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel {

// Where an effect stands: the point its coordinates start from (origin), a turn (radians,
// growing clockwise on the screen) and a uniform scale. The default, origin (0, 0), angle 0 and
// scale 1, is the identity: every mapping then returns its argument unchanged, without
// arithmetic, so a scene that is never placed keeps its bits.
//
// Otherwise, with (c, s) = ExactSinCos(double(angle)) and k = double(scale), in double
// precision from the floats, each result rounded once to a float:
//   Map(p)  = (float(ox + k * (c * px - s * py)), float(oy + k * (s * px + c * py)))
//   Turn(v) = (float(k * (c * vx - s * vy)), float(k * (s * vx + c * vy)))
//   Length(d) = float(k * d)
// and TurnAbout(centre, p) turns and scales the offset from centre to p: with
// (dx, dy) = (px - cx, py - cy) in double, (float(cx + k * (c * dx - s * dy)),
// float(cy + k * (s * dx + c * dy))); p equal to centre comes back as it is.
// Each product and sum is evaluated left to right as written.
class Placement {
  public:
    Placement() = default;
    // The scale must be finite and above 0 (callers check; Carry divides by it).
    Placement(float x, float y, float angle, float scale);

    float X() const { return x; }
    float Y() const { return y; }
    float Angle() const { return angle; }
    float Scale() const { return scale; }
    bool IsIdentity() const { return identity; }
    // Bit for bit the same four numbers.
    bool SameAs(const Placement& other) const;

    Vector2 Map(Vector2 p) const;
    Vector2 Turn(Vector2 v) const;
    Vector2 TurnAbout(Vector2 centre, Vector2 p) const;
    float Length(float d) const;

    // A point mapped by from, carried to where to maps it: with (dx, dy) = (px - from.ox,
    // py - from.oy), u = ((cf * dx + sf * dy) / kf, (cf * dy - sf * dx) / kf), then
    // (float(to.ox + kt * (ct * ux - st * uy)), float(to.oy + kt * (st * ux + ct * uy))), all in
    // double; the same without the origins for a velocity (CarryTurn). Unchanged when the two
    // placements are the same.
    static Vector2 Carry(const Placement& from, const Placement& to, Vector2 p);
    static Vector2 CarryTurn(const Placement& from, const Placement& to, Vector2 v);

  private:
    float x = 0.0f;
    float y = 0.0f;
    float angle = 0.0f;
    float scale = 1.0f;
    double cosine = 1.0;
    double sine = 0.0;
    bool identity = true;
};

}  // namespace nimbrel
