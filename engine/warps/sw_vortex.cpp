#include <nimbrel/engine/warps/sw_vortex.h>

#include <nimbrel/engine/detail/point_force.h>
#include <nimbrel/engine/detail/vector2_arithmetic.h>

namespace nimbrel {

SW_Vortex::SW_Vortex(const char* name, float x, float y, float strength, std::int32_t exponent)
    : SpaceWarp(name, WarpKind::Force), strength(strength), position(x, y), exponent(exponent) {
    // Only the particle's own velocity, from its own state: the step may apply it to all first.
    DeclareReach(Reach::OwnParticle);
}

WarpResult SW_Vortex::Apply(Particle& particle) {
    using namespace vector_arithmetic;
    const Vector2 p = particle.position;
    const float d = Length(SubtractFrom(p, position));
    if (!detail::ActsAt(d, detail::BandTop(maxRange), minRange)) {
        return WarpResult::Inactive;
    }
    const float falloff = detail::FalloffAt(d, exponent);
    const Vector2 u = Normalized(SubtractFrom(position, p));
    const Vector2 tangent(-u.y, u.x);
    particle.velocity =
        Add(particle.velocity, vector_arithmetic::Scale(strength / falloff, tangent));
    return WarpResult::Applied;
}

}  // namespace nimbrel
