#include <nimbrel/engine/detail/float_mode_guard.h>
#include <nimbrel/engine/detail/ramp_color.h>
#include <nimbrel/engine/emitter.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace nimbrel {

namespace {

// ParticleLifetime's sum, for slots already checked.
inline std::int32_t OwnLifetime(std::int32_t lifetime, std::int32_t offset) {
    const std::int64_t sum = std::int64_t{lifetime} + offset;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

// Ages up to which a pass tabulates its look (a table of each on the stack).
constexpr std::int32_t kTabulatedAges = 1024;

// colours[i] = colourLook and sizes[i] = sizeLook of pool[i]'s age and own lifetime, each output
// skipped when null, in one pass. A look is a function of the age and the lifetime alone, so a
// range longer than the emitter's lifetime evaluates each age from 0 to that lifetime once, for
// the particles of no lifetime offset, and looks the rest up: the same values.
template <typename ColourLook, typename SizeLook>
void FillLooks(const Particle* pool, const std::int32_t* offsets, std::int32_t count,
               std::int32_t lifetime, RgbaColor* colours, const ColourLook& colourLook,
               float* sizes, const SizeLook& sizeLook) {
    if (lifetime >= 0 && lifetime < kTabulatedAges && count > lifetime) {
        RgbaColor colourTable[kTabulatedAges];
        float sizeTable[kTabulatedAges];
        for (std::int32_t age = 0; age <= lifetime; ++age) {
            if (colours != nullptr) {
                colourTable[age] = colourLook(age, lifetime);
            }
            if (sizes != nullptr) {
                sizeTable[age] = sizeLook(age, lifetime);
            }
        }
        const auto last = static_cast<std::uint32_t>(lifetime);
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t age = pool[i].age;
            if (offsets[i] == 0 && static_cast<std::uint32_t>(age) <= last) {
                if (colours != nullptr) {
                    colours[i] = colourTable[age];
                }
                if (sizes != nullptr) {
                    sizes[i] = sizeTable[age];
                }
                continue;
            }
            const std::int32_t own = OwnLifetime(lifetime, offsets[i]);
            if (colours != nullptr) {
                colours[i] = colourLook(age, own);
            }
            if (sizes != nullptr) {
                sizes[i] = sizeLook(age, own);
            }
        }
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t own = OwnLifetime(lifetime, offsets[i]);
        if (colours != nullptr) {
            colours[i] = colourLook(pool[i].age, own);
        }
        if (sizes != nullptr) {
            sizes[i] = sizeLook(pool[i].age, own);
        }
    }
}

}  // namespace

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

void Emitter::ComputeLooks(std::int32_t first, std::int32_t count, RgbaColor* colours,
                           float* sizes) const {
    if (first < 0 || count < 0 || std::int64_t{first} + count > particleCount) {
        throw std::out_of_range("nimbrel::Emitter: looks of particles " + std::to_string(first) +
                                " to " + std::to_string(std::int64_t{first} + count - 1) +
                                " asked (" + std::to_string(particleCount) + " are live)");
    }
    const detail::FloatModeGuard floatMode;
    const Particle* pool = particles.get() + first;
    const std::int32_t* offsets = lifetimeOffsets.get() + first;
    // The look is chosen once for the range; each choice is ParticleLook's rule for that look.
    const auto withSize = [&](const auto& colourLook) {
        if (look.size) {
            const LifeCurve& curve = *look.size;
            FillLooks(pool, offsets, count, lifetime, colours, colourLook, sizes,
                      [&curve](std::int32_t a, std::int32_t l) { return curve.At(a, l); });
        } else {
            FillLooks(pool, offsets, count, lifetime, colours, colourLook, sizes,
                      [](std::int32_t, std::int32_t) { return 1.0f; });
        }
    };
    if (look.alpha) {
        withSize([this](std::int32_t a, std::int32_t l) {
            return look.ColorAt(startColor, endColor, a, l);
        });
    } else if (look.gradient) {
        const ColorGradient& gradient = *look.gradient;
        withSize([&gradient](std::int32_t a, std::int32_t l) { return gradient.At(a, l); });
    } else {
        const RgbColor start = startColor;
        const RgbColor end = endColor;
        withSize([start, end](std::int32_t a, std::int32_t l) {
            const RgbColor ramp = detail::InlineRampColor(start, end, a, l);
            return RgbaColor{ramp.red, ramp.green, ramp.blue, 255};
        });
    }
}

}  // namespace nimbrel
