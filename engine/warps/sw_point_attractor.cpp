/*
 * Pulls or pushes particles by the shared attractor rule, either one at a time or over an array,
 * from the warp's settings and point.
 */
#include <nimbrel/engine/warps/sw_point_attractor.h>

#include <nimbrel/engine/detail/attractor_rule.h>

namespace nimbrel {

SW_PointAttractor::SW_PointAttractor(const char* name, float x, float y, float strength,
                                     std::int32_t exponent)
    : SpaceWarp(name, WarpKind::Force), strength(strength), position(x, y), exponent(exponent) {
    DeclareReach(Reach::OwnParticle);
}

WarpResult SW_PointAttractor::Apply(Particle& particle) {
    Vector2 change;
    // Outside the distance band the particle is not written, so its velocity keeps its exact bits.
    if (!detail::AttractorChange(Settings(), particle.position, position, change)) {
        return WarpResult::Inactive;
    }
    particle.velocity = detail::AddChanges(particle.velocity, &change.x, &change.y, 1);
    return WarpResult::Applied;
}

void SW_PointAttractor::ApplyToEach(Particle* particles, std::int32_t count) {
    detail::ApplyToEachParticle(Settings(), position, particles, count);
}

}  // namespace nimbrel
