/*
 * Gives a particle's colour and size over its life: the index versions fetch age and lifetime and
 * pass them to the age versions, which ask look while a float mode guard is held.
 */
#include <nimbrel/engine/detail/float_mode_guard.h>
#include <nimbrel/engine/emitter.h>

namespace nimbrel {

RgbaColor Emitter::ColorAt(std::int32_t age, std::int32_t lifetime) const {
    const detail::FloatModeGuard floatMode;
    return look.ColorAt(startColor, endColor, age, lifetime);
}

float Emitter::SizeAt(std::int32_t age, std::int32_t lifetime) const {
    const detail::FloatModeGuard floatMode;
    return look.SizeAt(age, lifetime);
}

// ParticleLifetime checks the index first.
RgbaColor Emitter::ParticleColor(std::int32_t index) const {
    const std::int32_t ownLifetime = ParticleLifetime(index);
    return ColorAt(particles[index].age, ownLifetime);
}

float Emitter::ParticleSize(std::int32_t index) const {
    // Fetched first here too, since its index check also covers the read of particles[index].
    const std::int32_t ownLifetime = ParticleLifetime(index);
    return SizeAt(particles[index].age, ownLifetime);
}

}  // namespace nimbrel
