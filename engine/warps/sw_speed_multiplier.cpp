#include <nimbrel/engine/warps/sw_speed_multiplier.h>

namespace nimbrel {

SW_SpeedMultiplier::SW_SpeedMultiplier(const char* name, float factor)
    : SpaceWarp(name, false), factor(factor) {}

WarpResult SW_SpeedMultiplier::Apply(Particle& particle) {
    // A capped particle is not multiplied in the same application.
    if (maxSpeed >= 0.0f && particle.velocity.Length() > maxSpeed) {
        particle.velocity = Scale(particle.velocity.Normalized(), maxSpeed);
        return WarpResult::Applied;
    }
    particle.velocity = Scale(particle.velocity, factor);
    return WarpResult::Applied;
}

}  // namespace nimbrel
