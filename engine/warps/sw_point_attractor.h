#pragma once

#include <cstdint>

#include <nimbrel/engine/space_warp.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel {

// Everything of an attractor that decides its force on a particle, besides its position.
struct AttractorSettings {
    float strength;
    std::int32_t exponent;
    float maxRange;
    float minRange;
};

// A force warp that pulls a particle toward a point (positive strength) or pushes it away
// (negative strength). Within ten pixels the velocity changes by the strength; farther out, for
// a positive exponent, by the strength divided by (distance / 10) to the exponent. An optional
// distance band limits where it acts at all: outside it Apply returns Inactive.
// Final: an SW_ParticleForces applies this rule from the attractor's settings, not through Apply.
class SW_PointAttractor final : public SpaceWarp {
  public:
    SW_PointAttractor(const char* name, float x, float y, float strength, std::int32_t exponent);
    ~SW_PointAttractor() = default;

    WarpResult Apply(Particle& particle) override;
    void ApplyToEach(Particle* particles, std::int32_t count) override;

    // Moves the point (what follows the pointer moves it this way).
    void SetPosition(Vector2 point) { position = point; }
    float& PositionX() { return position.x; }
    float& PositionY() { return position.y; }
    // Pixels. Negative (the default, -1) means no limit; 0 is a limit. A particle exactly at a
    // limit is acted on.
    float& MaxRange() { return maxRange; }
    float& MinRange() { return minRange; }

    Vector2 Position() const { return position; }
    float PositionX() const { return position.x; }
    float PositionY() const { return position.y; }
    float Strength() const { return strength; }
    std::int32_t Exponent() const { return exponent; }
    float MaxRange() const { return maxRange; }
    float MinRange() const { return minRange; }
    AttractorSettings Settings() const { return {strength, exponent, maxRange, minRange}; }

  private:
    float strength;
    Vector2 position;
    std::int32_t exponent;
    float maxRange = -1.0f;
    float minRange = -1.0f;
};

}  // namespace nimbrel
