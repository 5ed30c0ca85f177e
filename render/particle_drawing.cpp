#include <cmath>
#include <cstdint>
#include <optional>

#include <nimbrel/engine/detail/float_mode_guard.h>
#include <nimbrel/engine/detail/ramp_color.h>
#include <nimbrel/engine/detail/truncation.h>
#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/particle_look.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/camera.h>
#include <nimbrel/render/detail/sprite_cell.h>
#include <nimbrel/render/particle_drawing.h>
#include <nimbrel/render/pixel_blend.h>
#include <nimbrel/render/pixel_buffer.h>
#include <nimbrel/render/sprite_blit.h>

namespace nimbrel {

namespace {

// The n by n figure of a particle at pixel (px, py), as particle_look.h places it, clipped to
// the surface.
template <class Target>
void DrawFigure(Target& surface, std::int32_t px, std::int32_t py, std::int32_t n,
                ParticleShape shape, RgbaColor color, BlendMode mode) {
    const std::int64_t left = std::int64_t{px} - (n - 1) / 2;
    const std::int64_t top = std::int64_t{py} - (n - 1) / 2;
    const std::int64_t nn = std::int64_t{n} * n;
    for (std::int64_t j = 0; j < n; ++j) {
        const std::int64_t y = top + j;
        if (y < 0 || y >= surface.Height()) {
            continue;
        }
        const std::int64_t dy = 2 * j + 1 - n;
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t x = left + i;
            if (x < 0 || x >= surface.Width()) {
                continue;
            }
            const std::int64_t dx = 2 * i + 1 - n;
            if (shape == ParticleShape::Disc && dx * dx + dy * dy > nn) {
                continue;
            }
            PutPixel(surface, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), color,
                     mode);
        }
    }
}

// Every DrawParticles: Target is Surface or PixelBuffer.
template <class Target>
void DrawOnto(const Emitter& emitter, Target& surface, const Camera& camera) {
    const detail::FloatModeGuard floatMode;
    const ParticleLook& look = emitter.Look();
    const bool blend = emitter.Blend();
    const bool useImage = emitter.UseImage();
    const RgbColor startColor = emitter.StartColor();
    const RgbColor endColor = emitter.EndColor();
    const SpriteSheet& sheet = emitter.Sheet();
    const Particle* particles = emitter.Particles();
    const std::int32_t particleCount = emitter.ParticleCount();
    const BlendMode mode = blend ? look.blendMode : BlendMode::Replace;
    // The classic look, one opaque pixel of the ramp's colour, without asking the curves.
    const bool classic = !useImage && !look.gradient && !look.size && !look.alpha;
    for (std::int32_t i = 0; i < particleCount; ++i) {
        const Particle& particle = particles[i];
        // A position without a 32-bit pixel lies outside every surface.
        std::optional<std::int32_t> px = detail::TruncateToInt32(particle.position.x);
        std::optional<std::int32_t> py = detail::TruncateToInt32(particle.position.y);
        if (px && py && (camera.x != 0 || camera.y != 0)) {
            px = Camera::Shift(*px, camera.x);
            py = Camera::Shift(*py, camera.y);
        }
        if (!px || !py) {
            continue;
        }
        const std::int32_t ownLifetime = emitter.ParticleLifetime(i);
        if (classic) {
            const RgbColor ramp =
                detail::InlineRampColor(startColor, endColor, particle.age, ownLifetime);
            if (mode == BlendMode::Replace) {
                surface.SetPixel(*px, *py, PackColor(ramp.red, ramp.green, ramp.blue));
            } else {
                PutPixel(surface, *px, *py, RgbaColor{ramp.red, ramp.green, ramp.blue, 255}, mode);
            }
            continue;
        }
        if (useImage) {
            const std::optional<std::int32_t> column =
                SpriteColumn(particle.age, sheet.FrameCount(), ownLifetime);
            const std::optional<std::int32_t> row =
                SpriteRow(particle.velocity, sheet.DirectionCount());
            if (column && row) {
                if (blend && look.blendModeChosen) {
                    BlendCell(sheet, surface, *px, *py, *column, *row, sheet.HasMask(),
                              look.blendMode,
                              look.ColorAt(startColor, endColor, particle.age, ownLifetime).alpha);
                } else {
                    BlitCell(sheet, surface, *px, *py, *column, *row, sheet.HasMask());
                }
            }
            continue;
        }
        const RgbaColor color = look.ColorAt(startColor, endColor, particle.age, ownLifetime);
        const std::int32_t n = ParticlePixelSize(look.SizeAt(particle.age, ownLifetime));
        if (n == 1) {
            PutPixel(surface, *px, *py, color, mode);
        } else if (n > 1) {
            DrawFigure(surface, *px, *py, n, look.shape, color, mode);
        }
    }
}

}  // namespace

void DrawParticles(const Emitter& emitter, Surface& surface) {
    DrawOnto(emitter, surface, Camera{});
}

void DrawParticles(const Emitter& emitter, PixelBuffer& buffer) {
    DrawOnto(emitter, buffer, Camera{});
}

void DrawParticles(const Emitter& emitter, Surface& surface, const Camera& camera) {
    DrawOnto(emitter, surface, camera);
}

void DrawParticles(const Emitter& emitter, PixelBuffer& buffer, const Camera& camera) {
    DrawOnto(emitter, buffer, camera);
}

}  // namespace nimbrel
