#include <nimbrel/engine/warps/sw_field.h>

#include <nimbrel/engine/vector2_arithmetic.h>

namespace nimbrel {

SW_Field::SW_Field(const char* name, float x, float y)
    : SpaceWarp(name, false), acceleration(x, y) {}

WarpResult SW_Field::Apply(Particle& particle) {
    particle.velocity = vector_arithmetic::Add(particle.velocity, acceleration);
    return WarpResult::Applied;
}

}  // namespace nimbrel
