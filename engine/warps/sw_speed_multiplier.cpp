/*
 * Scales velocities by a factor or cuts them to a speed cap, with one rule behind both the single
 * and the batch call.
 */
#include <nimbrel/engine/warps/sw_speed_multiplier.h>

#include <nimbrel/engine/detail/vector2_arithmetic.h>

namespace nimbrel {

namespace va = vector_arithmetic;

SW_SpeedMultiplier::SW_SpeedMultiplier(const char* name, float factor)
    : SpaceWarp(name, WarpKind::Force), factor(factor) {
    DeclareReach(Reach::OwnParticle);
}

// With a cap of 2, velocity (3, 4) has length 5 and becomes (1.2, 1.6). The strict comparison
// keeps a zero velocity out of Normalized even when the cap is 0.
inline Vector2 SW_SpeedMultiplier::Changed(Vector2 velocity) const {
    // A capped particle is not multiplied in the same application.
    if (maxSpeed >= 0.0f && va::Length(velocity) > maxSpeed) {
        return va::Scale(va::Normalized(velocity), maxSpeed);
    }
    return va::Scale(velocity, factor);
}

WarpResult SW_SpeedMultiplier::Apply(Particle& particle) {
    particle.velocity = Changed(particle.velocity);
    return WarpResult::Applied;
}

void SW_SpeedMultiplier::ApplyToEach(Particle* particles, std::int32_t count) {
    // The cap cannot change during the batch, so its sign is tested once.
    if (maxSpeed < 0.0f) {
        // No cap: a loop of products alone.
        for (std::int32_t i = 0; i < count; ++i) {
            particles[i].velocity = va::Scale(particles[i].velocity, factor);
        }
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        particles[i].velocity = Changed(particles[i].velocity);
    }
}

}  // namespace nimbrel
