#pragma once

#include <nimbrel/engine/space_warp.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel {

// The collision warp: a wall along a line segment. When a particle's path for this step, from
// its position to position + velocity, crosses the wall on the whole-pixel grid, its velocity is
// mirrored about the wall's line and multiplied by the bounce factor (Contact); otherwise nothing
// changes (NoContact). It never moves the particle; the step decides that. The arithmetic, with d
// the unit vector along the wall: a = d * float(double(vx) * dx + double(vy) * dy), b = a - v,
// v' = (a + b) * bounce, each component in float.
class SW_DeflectorLine final : public SpaceWarp {
  public:
    SW_DeflectorLine(const char* name, float startX, float startY, float endX, float endY,
                     float bounce);
    ~SW_DeflectorLine() = default;

    WarpResult Apply(Particle& particle) override;

    // The wall from (startX, startY) to (endX, endY) from now on, as if built there: its
    // direction and its promise (SpaceWarp::PathMisses) follow. Between steps only.
    void MoveTo(float startX, float startY, float endX, float endY);
    void SetEnds(Vector2 newStart, Vector2 newEnd) {
        MoveTo(newStart.x, newStart.y, newEnd.x, newEnd.y);
    }
    void SetBounce(float factor) { bounce = factor; }

    float Bounce() const { return bounce; }
    Vector2 Start() const { return start; }
    Vector2 End() const { return end; }
    // Unit vector along the wall, pointing toward growing x (from start to end when both x are
    // equal); (0, 0) for a wall of zero length.
    Vector2 Direction() const { return direction; }

  private:
    float bounce;
    Vector2 start;
    Vector2 end;
    Vector2 direction;
};

// The earlier spelling, kept so that code written with it still builds.
using SW_Deflector_Line = SW_DeflectorLine;

}  // namespace nimbrel
