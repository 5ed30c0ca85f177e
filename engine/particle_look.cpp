/*
 * Works out the colour and size a particle is drawn with at a given age. ColorAt starts from the
 * gradient or the ramp and applies the alpha curve; VariedColorAt builds on it, adding the second
 * gradient and the particle's own traits, as VariedSizeAt does for SizeAt. Products are formed in
 * double, and alpha and mixed components are cut to a byte by one helper.
 */
#include <nimbrel/engine/particle_look.h>

#include <nimbrel/engine/detail/ramp_color.h>
#include <nimbrel/engine/detail/truncation.h>

namespace nimbrel {

namespace {

std::uint8_t ClampedTruncation(double value) {
    // Without a 32-bit integer the sign decides: 1e12 gives 255 and -1e12 gives 0. NaN gives 0,
    // since NaN > 0.0 is false.
    const std::int32_t v = detail::TruncateToInt32(value).value_or(value > 0.0 ? 255 : 0);
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

std::uint8_t Mixed(std::uint8_t a, std::uint8_t b, float t) {
    // The step is truncated before it is added, which is not the same as truncating the sum: a =
    // 200, b = 101, t = 0.5 gives -49.5, then -49, so 151 and not 150.
    const double step =
        static_cast<double>(std::int32_t{b} - std::int32_t{a}) * static_cast<double>(t);
    return ClampedTruncation(static_cast<double>(a) +
                             static_cast<double>(detail::TruncateToInt32(step).value_or(0)));
}

}  // namespace

std::int32_t ParticlePixelSize(float size) {
    // Negated so that NaN, which fails every comparison, returns here and never reaches the cast
    // below.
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
        color.alpha = ClampedTruncation(scaled);
    }
    return color;
}

RgbaColor ParticleLook::VariedColorAt(RgbColor start, RgbColor end, std::int32_t age,
                                      std::int32_t lifetime, const ParticleTraits& traits) const {
    RgbaColor color = ColorAt(start, end, age, lifetime);
    if (secondGradient && variation.colorMix) {
        // ColorAt reads only the gradient and the alpha curve, so nothing else needs copying. With
        // its gradient set, start and end go unused.
        ParticleLook other;
        other.gradient = secondGradient;
        other.alpha = alpha;
        const RgbaColor b = other.ColorAt(start, end, age, lifetime);
        const float t = traits.colorMix;
        color = RgbaColor{Mixed(color.red, b.red, t), Mixed(color.green, b.green, t),
                          Mixed(color.blue, b.blue, t), Mixed(color.alpha, b.alpha, t)};
    }
    if (variation.alpha) {
        color.alpha =
            ClampedTruncation(static_cast<double>(color.alpha) * static_cast<double>(traits.alpha));
    }
    return color;
}

float ParticleLook::VariedSizeAt(std::int32_t age, std::int32_t lifetime,
                                 const ParticleTraits& traits) const {
    return static_cast<float>(static_cast<double>(SizeAt(age, lifetime)) *
                              static_cast<double>(traits.size));
}

float ParticleLook::SizeAt(std::int32_t age, std::int32_t lifetime) const {
    return size ? size->At(age, lifetime) : 1.0f;
}

}  // namespace nimbrel
