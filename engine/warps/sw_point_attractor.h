#pragma once

#include <cstdint>

#include <nimbrel/engine/space_warp.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel {

namespace detail {
struct PairGeometry;
}

// A force warp that pulls a particle toward a point (positive strength) or pushes it away
// (negative strength). Within ten pixels the velocity changes by the strength; farther out, for
// a positive exponent, by the strength divided by (distance / 10) to the exponent. An optional
// distance band limits where it acts at all: outside it Apply returns Inactive.
class SW_PointAttractor : public SpaceWarp {
  public:
    SW_PointAttractor(const char* name, float x, float y, float strength, std::int32_t exponent);
    ~SW_PointAttractor() = default;

    WarpResult Apply(Particle& particle) override;
    // Gives particle what Apply would, with the attractor placed on each of the count points in
    // turn, but leaves position alone; bit for bit the same velocity. For callers that know the
    // attractor is of exactly this class.
    void ApplyFromEach(Particle& particle, const Vector2* points, std::int32_t count) const;
    // The same from the count points' measured geometry around the particle, which other
    // attractors acting on it from the same points can share.
    void ApplyMeasured(Particle& particle, const detail::PairGeometry& pairs,
                       std::int32_t count) const;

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

  private:
    bool VelocityChange(Vector2 p, Vector2 point, Vector2& change) const;

    float strength;
    Vector2 position;
    std::int32_t exponent;
    float maxRange = -1.0f;
    float minRange = -1.0f;
};

}  // namespace nimbrel
