/*
 * Stores a warp's label in its fixed buffer and gives warps a default one-by-one batch loop over
 * Apply.
 */
#include <nimbrel/engine/space_warp.h>

#include <cstring>

namespace nimbrel {

SpaceWarp::SpaceWarp(const char* name, WarpKind kind) : kind(kind) {
    // At most 63 characters are taken, leaving room for the NUL.
    const std::size_t length = name == nullptr ? 0 : ::strnlen(name, kNameCapacity - 1);
    if (length > 0) {
        std::memcpy(this->name, name, length);
    }
    this->name[length] = '\0';
}

void SpaceWarp::ApplyToEach(Particle* particles, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        Apply(particles[i]);
    }
}

}  // namespace nimbrel
