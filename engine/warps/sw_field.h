#pragma once

#include <nimbrel/engine/space_warp.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel {

// A force warp that adds a constant vector to the velocity on every application: gravity,
// wind. Always returns Applied.
class SW_Field final : public SpaceWarp {
  public:
    // (x, y): the change of velocity per application, pixels per step per step.
    SW_Field(const char* name, float x, float y);
    ~SW_Field() = default;

    WarpResult Apply(Particle& particle) override;
    void ApplyToEach(Particle* particles, std::int32_t count) override;

    // The change of velocity per application, pixels per step per step.
    Vector2& Acceleration() { return acceleration; }
    Vector2 Acceleration() const { return acceleration; }

  private:
    Vector2 acceleration;
};

}  // namespace nimbrel
