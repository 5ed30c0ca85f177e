#pragma once

#include <nimbrel/engine/space_warp.h>

namespace nimbrel {

// A force warp that multiplies the velocity by a factor (air resistance), or, with a speed cap
// set, brings a particle faster than the cap down to it instead: with |v| =
// float(sqrt(float(double(vx)^2 + double(vy)^2))) above the cap c, v becomes (vx / |v| * c,
// vy / |v| * c) in float and the factor is not applied; otherwise (vx * factor, vy * factor).
// Always returns Applied.
class SW_SpeedMultiplier final : public SpaceWarp {
  public:
    SW_SpeedMultiplier(const char* name, float factor);
    ~SW_SpeedMultiplier() = default;

    WarpResult Apply(Particle& particle) override;
    void ApplyToEach(Particle* particles, std::int32_t count) override;

    float& Factor() { return factor; }
    float Factor() const { return factor; }
    // Pixels per step. Negative (the default, -1) means no cap; 0 is a cap.
    float& MaxSpeed() { return maxSpeed; }
    float MaxSpeed() const { return maxSpeed; }

  private:
    Vector2 Changed(Vector2 velocity) const;

    float factor;
    float maxSpeed = -1.0f;
};

}  // namespace nimbrel
