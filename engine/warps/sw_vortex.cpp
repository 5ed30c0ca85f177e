#include <nimbrel/engine/warps/sw_vortex.h>

#include <nimbrel/engine/detail/attractor_rule.h>

namespace nimbrel {

SW_Vortex::SW_Vortex(const char* name, float x, float y, float strength, std::int32_t exponent)
    : SpaceWarp(name, WarpKind::Force), strength(strength), position(x, y), exponent(exponent) {
    // Only the particle's own velocity, from its own state: the step may apply it to all first.
    DeclareReach(Reach::OwnParticle);
}

WarpResult SW_Vortex::Apply(Particle& particle) {
    const Vector2 p = particle.position;
    const float d = p.SubtractFrom(position).Length();
    if ((maxRange >= 0.0f && d > maxRange) || (minRange >= 0.0f && d < minRange)) {
        return WarpResult::Inactive;
    }
    float falloff = 1.0f;
    if (exponent > 0) {
        const float r = static_cast<float>(static_cast<double>(d) / 10.0);
        if (r > 1.0f) {
            // The attractor's repeated product, which keeps a huge exponent affordable.
            falloff = detail::RepeatedProduct(r, exponent);
        }
    }
    const Vector2 u = position.SubtractFrom(p).Normalized();
    const Vector2 tangent(-u.y, u.x);
    particle.velocity = particle.velocity.Add(Scale(strength / falloff, tangent));
    return WarpResult::Applied;
}

}  // namespace nimbrel
