#include <nimbrel/engine/warps/sw_drag.h>

#include <nimbrel/engine/detail/made_nan.h>

namespace nimbrel {

namespace {

inline float Toward(float v, float f, float k) {
    const double dv = static_cast<double>(v);
    const auto toward =
        static_cast<float>(dv + static_cast<double>(k) * (static_cast<double>(f) - dv));
    return detail::MadeNaN(toward, v, f, k, 0.0f);
}

// Apply and ApplyToEach share this one inline body, so that both give the same bits.
inline void Pull(Particle& particle, Vector2 flow, float k) {
    particle.velocity =
        Vector2(Toward(particle.velocity.x, flow.x, k), Toward(particle.velocity.y, flow.y, k));
}

}  // namespace

SW_Drag::SW_Drag(const char* name, float coefficient)
    : SpaceWarp(name, WarpKind::Force), coefficient(coefficient) {
    // Only the particle's own velocity, from its own state: the step may apply it to all first.
    DeclareReach(Reach::OwnParticle);
}

WarpResult SW_Drag::Apply(Particle& particle) {
    Pull(particle, flow, coefficient);
    return WarpResult::Applied;
}

void SW_Drag::ApplyToEach(Particle* particles, std::int32_t count) {
    const Vector2 f = flow;
    const float k = coefficient;
    for (std::int32_t i = 0; i < count; ++i) {
        Pull(particles[i], f, k);
    }
}

}  // namespace nimbrel
