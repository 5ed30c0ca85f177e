#include <nimbrel/engine/warps/sw_speed_multiplier.h>

#include <nimbrel/engine/vector2_arithmetic.h>

namespace nimbrel {

SW_SpeedMultiplier::SW_SpeedMultiplier(const char* name, float factor)
    : SpaceWarp(name, false), factor(factor) {}

WarpResult SW_SpeedMultiplier::Apply(Particle& particle) {
    namespace va = vector_arithmetic;
    // A capped particle is not multiplied in the same application.
    if (maxSpeed >= 0.0f && va::Length(particle.velocity) > maxSpeed) {
        particle.velocity = va::Scale(va::Normalized(particle.velocity), maxSpeed);
        return WarpResult::Applied;
    }
    particle.velocity = va::Scale(particle.velocity, factor);
    return WarpResult::Applied;
}

}  // namespace nimbrel
