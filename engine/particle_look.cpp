#include <nimbrel/engine/particle_look.h>

#include <nimbrel/engine/detail/ramp_color.h>
#include <nimbrel/engine/detail/truncation.h>

namespace nimbrel {

std::int32_t ParticlePixelSize(float size) {
    if (!(size >= 1.0f)) {
        return 0;
    }
    if (size >= static_cast<float>(kMaxParticleSize)) {
        return kMaxParticleSize;
    }
    return static_cast<std::int32_t>(size);
}

RgbColor RampColor(RgbColor start, RgbColor end, std::int32_t age, std::int32_t lifetime) {
    return detail::InlineRampColor(start, end, age, lifetime);
}

RgbaColor ParticleLook::ColorAt(RgbColor start, RgbColor end, std::int32_t age,
                                std::int32_t lifetime) const {
    RgbaColor color;
    if (gradient) {
        color = gradient->At(age, lifetime);
    } else {
        const RgbColor ramp = RampColor(start, end, age, lifetime);
        color = RgbaColor{ramp.red, ramp.green, ramp.blue, 255};
    }
    if (alpha) {
        const double scaled =
            static_cast<double>(color.alpha) * static_cast<double>(alpha->At(age, lifetime));
        const std::int32_t a = detail::TruncateToInt32(scaled).value_or(scaled > 0.0 ? 255 : 0);
        color.alpha = static_cast<std::uint8_t>(a < 0 ? 0 : (a > 255 ? 255 : a));
    }
    return color;
}

float ParticleLook::SizeAt(std::int32_t age, std::int32_t lifetime) const {
    return size ? size->At(age, lifetime) : 1.0f;
}

}  // namespace nimbrel
