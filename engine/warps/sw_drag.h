#pragma once

#include <nimbrel/engine/space_warp.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel {

// A force warp that pulls the velocity toward the flow's velocity (still air by default) in
// proportion to their difference: linear drag, or a wind that carries particles along.
//
// Apply: each component v of the velocity, with f that of the flow and k the coefficient,
// becomes float(double(v) + double(k) * (double(f) - double(v))), rounded once. k = 1 takes the
// flow's velocity at once; k between 0 and 1 approaches it; k = 0 changes nothing; k above 1
// overshoots past the flow (2 mirrors the velocity about it) and k below 0 pushes away from it,
// by the same formula. Applied.
class SW_Drag final : public SpaceWarp {
  public:
    SW_Drag(const char* name, float coefficient);
    ~SW_Drag() = default;

    WarpResult Apply(Particle& particle) override;
    // Apply's rule in one inlined loop: the same bits.
    void ApplyToEach(Particle* particles, std::int32_t count) override;

    float& Coefficient() { return coefficient; }
    float Coefficient() const { return coefficient; }
    // Pixels per step.
    Vector2& Flow() { return flow; }
    Vector2 Flow() const { return flow; }

  private:
    float coefficient;
    Vector2 flow;
};

}  // namespace nimbrel
