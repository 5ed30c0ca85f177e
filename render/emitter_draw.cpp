/*
 * Draws an emitter's particles in index order, each as a sprite cell or as one pixel whose colour
 * follows its age. Both Draw overloads share one template, and its float mode guard covers the
 * whole loop. A particle without a usable pixel or cell is skipped and the rest are still drawn.
 */
#include <cstdint>
#include <optional>

#include <nimbrel/engine/detail/float_mode_guard.h>
#include <nimbrel/engine/emitter.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/particle_appearance.h>
#include <nimbrel/render/pixel_buffer.h>
#include <nimbrel/render/truncation.h>

namespace nimbrel {

namespace {

// Rounds down, with the sum's ninth bit kept until the shift: 255 and 254 give 509, then 254.
std::uint8_t Average(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>((static_cast<std::uint32_t>(a) + b) >> 1);
}

}  // namespace

void Emitter::Draw(Surface& surface) const {
    DrawOnto(surface);
}

void Emitter::Draw(PixelBuffer& buffer) const {
    DrawOnto(buffer);
}

template <class Target>
void Emitter::DrawOnto(Target& surface) const {
    const detail::FloatModeGuard floatMode;
    for (std::int32_t i = 0; i < particleCount; ++i) {
        const Particle& particle = particles[i];
        // A position without a 32-bit pixel lies outside every surface.
        const std::optional<std::int32_t> px = TruncateToInt32(particle.position.x);
        const std::optional<std::int32_t> py = TruncateToInt32(particle.position.y);
        if (!px || !py) {
            continue;
        }
        // Sprite cells take neither the colour ramp nor the blend setting.
        if (useImage) {
            const std::optional<std::int32_t> column =
                SpriteColumn(particle.age, FrameCount(), lifetime);
            const std::optional<std::int32_t> row = SpriteRow(particle.velocity, DirectionCount());
            if (column && row) {
                Blit(surface, *px, *py, *column, *row, HasMask());
            }
            continue;
        }
        std::uint8_t red = RampComponent(startColor.red, endColor.red, particle.age, lifetime);
        std::uint8_t green =
            RampComponent(startColor.green, endColor.green, particle.age, lifetime);
        std::uint8_t blue = RampComponent(startColor.blue, endColor.blue, particle.age, lifetime);
        if (blend) {
            // Reads what earlier particles left, so order shows: over black, two particles of red
            // 200 on one pixel give 100, then 150. The test must precede RedOf and the others,
            // which would split the invalid marker into a colour.
            const PackedColor under = surface.GetPixel(*px, *py);
            if (under == kInvalidColor) {
                continue;  // outside the surface: the pixel would be clipped anyway
            }
            red = Average(red, RedOf(under));
            green = Average(green, GreenOf(under));
            blue = Average(blue, BlueOf(under));
        }
        surface.SetPixel(*px, *py, PackColor(red, green, blue));
    }
}

}  // namespace nimbrel
