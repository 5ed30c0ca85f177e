#include "engine/warps/sw_point_attractor.h"

#include <cmath>

namespace nimbrel {

SW_PointAttractor::SW_PointAttractor(const char* name, float x, float y, float strength,
                                     std::int32_t exponent)
    : SpaceWarp(name, false), strength(strength), position(x, y), exponent(exponent) {}

WarpResult SW_PointAttractor::Apply(Particle& particle) {
    float falloff = 1.0f;
    const float distance = particle.position.SubtractFrom(position).Length();
    if (maxRange >= 0.0f && distance > maxRange) {
        return WarpResult::Inactive;
    }
    if (minRange >= 0.0f && distance < minRange) {
        return WarpResult::Inactive;
    }
    if (exponent != 0) {
        const float r = static_cast<float>(static_cast<double>(distance) / 10.0);
        if (r > 1.0f) {
            // A repeated product, rounded at every step; once infinite it stays infinite.
            for (std::int32_t k = 0; k < exponent && !std::isinf(falloff); ++k) {
                falloff = falloff * r;
            }
        }
    }
    const Vector2 direction = position.SubtractFrom(particle.position).Normalized();
    const float scale = -strength / falloff;
    particle.velocity = particle.velocity.Add(Scale(scale, direction));
    return WarpResult::Applied;
}

}  // namespace nimbrel
