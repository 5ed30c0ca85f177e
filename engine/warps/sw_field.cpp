/*
 * Adds one constant acceleration to particle velocities, singly or over an array, through the same
 * vector_arithmetic::Add. Neither path reads a position or another particle, in keeping with the
 * OwnParticle reach declared at construction.
 */
#include <nimbrel/engine/warps/sw_field.h>

#include <nimbrel/engine/detail/vector2_arithmetic.h>

namespace nimbrel {

SW_Field::SW_Field(const char* name, float x, float y)
    : SpaceWarp(name, WarpKind::Force), acceleration(x, y) {
    DeclareReach(Reach::OwnParticle);
}

WarpResult SW_Field::Apply(Particle& particle) {
    particle.velocity = vector_arithmetic::Add(particle.velocity, acceleration);
    return WarpResult::Applied;
}

void SW_Field::ApplyToEach(Particle* particles, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        particles[i].velocity = vector_arithmetic::Add(particles[i].velocity, acceleration);
    }
}

}  // namespace nimbrel
