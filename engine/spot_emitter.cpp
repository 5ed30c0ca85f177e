#include <nimbrel/engine/spot_emitter.h>

#include <cmath>

#include <nimbrel/engine/detail/float_mode_guard.h>
#include <nimbrel/engine/random_range.h>

namespace nimbrel {

SpotEmitter::SpotEmitter(const char* /*name*/, std::int32_t particleCapacity,
                         std::int32_t warpCapacity)
    : Emitter(particleCapacity, warpCapacity) {
    Lifetime() = 0;
}

bool SpotEmitter::Emit() {
    const detail::FloatModeGuard floatMode;
    for (std::int32_t n = 0; n < emitCount; ++n) {
        const float angle = RandomRange(angleMin, angleMax);
        if (particleCount == particleCapacity) {
            return false;
        }
        Particle& particle = particles[particleCount++];
        float s = speed;
        if (speedSpread != 0.0f) {
            s = RandomRange(-speedSpread, speedSpread) + speed;
        }
        particle.position = position;
        particle.age = 0;
        const float cosine = static_cast<float>(std::cos(static_cast<double>(angle)));
        const float sine = static_cast<float>(std::sin(static_cast<double>(angle)));
        particle.velocity = Vector2(cosine * s, sine * s);
    }
    return true;
}

void SpotEmitter::SetAngleRange(float minimum, float maximum) {
    angleMin = minimum;
    angleMax = maximum;
}

}  // namespace nimbrel
