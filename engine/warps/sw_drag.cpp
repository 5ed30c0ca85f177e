#include <nimbrel/engine/warps/sw_drag.h>

#include <nimbrel/engine/detail/made_nan.h>

namespace nimbrel {

namespace {

float Toward(float v, float f, float k) {
    const double dv = static_cast<double>(v);
    const auto toward =
        static_cast<float>(dv + static_cast<double>(k) * (static_cast<double>(f) - dv));
    return detail::MadeNaN(toward, v, f, k, 0.0f);
}

}  // namespace

SW_Drag::SW_Drag(const char* name, float coefficient)
    : SpaceWarp(name, WarpKind::Force), coefficient(coefficient) {
    // Only the particle's own velocity, from its own state: the step may apply it to all first.
    DeclareReach(Reach::OwnParticle);
}

WarpResult SW_Drag::Apply(Particle& particle) {
    particle.velocity = Vector2(Toward(particle.velocity.x, flow.x, coefficient),
                                Toward(particle.velocity.y, flow.y, coefficient));
    return WarpResult::Applied;
}

}  // namespace nimbrel
