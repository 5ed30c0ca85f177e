#pragma once

#include <nimbrel/engine/space_warp.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel {

// The collision warp: a wall along a line segment. When a particle's path for this step, from
// its position to position + velocity, crosses the wall on the whole-pixel grid, its velocity is
// mirrored about the wall's line and multiplied by the bounce factor (Contact); otherwise nothing
// changes (NoContact). It never moves the particle; the step decides that.
class SW_Deflector_Line final : public SpaceWarp {
  public:
    SW_Deflector_Line(const char* name, float startX, float startY, float endX, float endY,
                      float bounce);
    ~SW_Deflector_Line() = default;

    WarpResult Apply(Particle& particle) override;

    // Moves the wall: its direction and its promise (SpaceWarp::PathMisses) follow, exactly as
    // the constructor makes them. Between steps only.
    void SetEnds(Vector2 start, Vector2 end);
    void SetBounce(float factor) { bounce = factor; }

    float Bounce() const { return bounce; }
    Vector2 Start() const { return start; }
    Vector2 End() const { return end; }
    // Unit vector along the wall, pointing toward growing x (from start to end when both x are
    // equal); (0, 0) for a wall of zero length.
    Vector2 Direction() const { return direction; }

  private:
    // The state that follows from the ends: the direction and the promise.
    void Derive();

    float bounce;
    Vector2 start;
    Vector2 end;
    Vector2 direction;
};

}  // namespace nimbrel
