#include <nimbrel/engine/warps/sw_field.h>

namespace nimbrel {

SW_Field::SW_Field(const char* name, float x, float y)
    : SpaceWarp(name, false), acceleration(x, y) {}

WarpResult SW_Field::Apply(Particle& particle) {
    particle.velocity = particle.velocity.Add(acceleration);
    return WarpResult::Applied;
}

}  // namespace nimbrel
