#pragma once

#include <cstdint>

#include <nimbrel/engine/vector2.h>

namespace nimbrel {

// One pooled particle.
struct Particle {
    Vector2 position;      // pixels
    Vector2 velocity;      // pixels per step
    std::int32_t age = 0;  // steps since emission
};

}  // namespace nimbrel
