#pragma once

#include <nimbrel/engine/space_warp.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel {

// A force warp that retires every particle inside a zone at once: Apply answers Retire and the
// step removes the particle through the pool's swap-remove rule (the last live particle moves
// into its slot and is visited in the next step). Particles outside are untouched: Inactive.
//
// Inside, edges included (a particle exactly on the edge is retired), from the particle's
// position p, before the step moves it:
// - a rectangle from corner (left, top) to (right, bottom): left <= p.x <= right and
//   top <= p.y <= bottom, compared as floats (the corners are sorted at construction);
// - a circle of centre c and radius r: dx * dx + dy * dy <= r * r in double precision, with
//   dx = double(p.x) - double(c.x) and dy likewise.
// A NaN position is never inside. With inverted set, the zone is everything outside the
// shape instead (a particle on the edge then stays): a playing field that retires what leaves.
// Its reach is PositionRetires: the step may ask it ahead of a particle's turn.
class SW_KillZone final : public SpaceWarp {
  public:
    // The rectangle between the corners (x1, y1) and (x2, y2), in either order.
    SW_KillZone(const char* name, float x1, float y1, float x2, float y2);
    // The disc of centre (x, y); a negative radius holds nothing.
    SW_KillZone(const char* name, float x, float y, float radius);
    ~SW_KillZone() = default;

    WarpResult Apply(Particle& particle) override;

    // Makes the zone the rectangle between the corners (x1, y1) and (x2, y2), in either order,
    // or the disc of centre (x, y), as the constructors do. Between steps only.
    void SetBox(float x1, float y1, float x2, float y2);
    void SetCircle(float x, float y, float radius);
    // The zone's numbers from now on, its kind kept (a placed effect moves it); a rectangle
    // takes the first, a circle the second (the other changes nothing of its kind but its
    // numbers).
    void MoveTo(float x1, float y1, float x2, float y2);
    void MoveTo(float x, float y, float radius);

    bool& Inverted() { return inverted; }
    bool Inverted() const { return inverted; }
    bool IsCircle() const { return circle; }
    Vector2 Corner1() const { return low; }
    Vector2 Corner2() const { return high; }
    float Radius() const { return radius; }
    // True when p lies in the shape, edge included.
    bool Contains(Vector2 p) const;

  private:
    bool circle;
    bool inverted = false;
    Vector2 low;   // the rectangle's smaller corner, or the circle's centre
    Vector2 high;  // the rectangle's larger corner
    float radius = 0.0f;
};

}  // namespace nimbrel
