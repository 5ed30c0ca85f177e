#pragma once

#include <cstdint>

namespace nimbrel {

class SpotEmitter;

// What a particle's death or its hit on a deflector sets off: count particles of target emitted
// at the particle's position, each taking share times its velocity on top of its own (see
// Emitter::SetOnDeath). A null target or a count of 0 or less sets off nothing.
struct EventEmission {
    SpotEmitter* target = nullptr;
    std::int32_t count = 0;
    float velocityShare = 0.0f;
    // For a hit: the particle that hit is retired once the hit is recorded.
    bool retire = false;

    bool Active() const { return target != nullptr && count > 0; }
};

}  // namespace nimbrel
