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

RgbaColor Emitter::ParticleColor(std::int32_t index) const {
    return ColorAt(particles[index].age, ParticleLifetime(index));
}

float Emitter::ParticleSize(std::int32_t index) const {
    return SizeAt(particles[index].age, ParticleLifetime(index));
}

}  // namespace nimbrel
