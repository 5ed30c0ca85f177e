#pragma once

#include <cstdint>

#include <nimbrel/engine/space_warp.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel {

// A force warp that turns particles around a point: the velocity changes across the line from
// the point to the particle, clockwise on the screen for a positive strength, counterclockwise
// for a negative one. Falloff and distance band as the point attractor's.
//
// Apply, for a particle at p (the operations are Vector2's):
// 1. d = p.SubtractFrom(position).Length(), the distance to the point.
// 2. maxRange >= 0 and d > maxRange, or minRange >= 0 and d < minRange: Inactive, unchanged.
// 3. falloff = 1; when exponent > 0: r = float(double(d) / 10), and only if r > 1, falloff is
//    multiplied by r exponent times, each product rounded to a float.
// 4. u = position.SubtractFrom(p).Normalized(), from the point to the particle ((0, 0) on the
//    point); the tangent t = (-u.y, u.x).
// 5. s = strength / falloff (a float); velocity = velocity.Add(Scale(s, t)). Applied.
class SW_Vortex final : public SpaceWarp {
  public:
    // strength: pixels per step per step within ten pixels of the point.
    SW_Vortex(const char* name, float x, float y, float strength, std::int32_t exponent);
    ~SW_Vortex() = default;

    WarpResult Apply(Particle& particle) override;
    // Apply's rule in one inlined loop: the same bits.
    void ApplyToEach(Particle* particles, std::int32_t count) override;

    // Moves the point (what follows the pointer moves it this way).
    void SetPosition(Vector2 point) { position = point; }
    float& PositionX() { return position.x; }
    float& PositionY() { return position.y; }
    // Pixels. Negative (the default, -1) means no limit; 0 is a limit; the limit is inclusive.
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
    float strength;
    Vector2 position;
    std::int32_t exponent;
    float maxRange = -1.0f;
    float minRange = -1.0f;
};

}  // namespace nimbrel
