/*
 * Draws an emitter's particles onto a Surface or PixelBuffer, seen through a camera. The
 * DrawParticles overloads all lead to one DrawOnto, which settles the look once, then walks the
 * particles in pool or sorted order and sends each down one path: textured sprite, turned figure,
 * classic pixel, sprite cell, or square or disc. Textured sprites and figures keep fractional
 * positions, while the other paths truncate to a pixel first. Later particles are drawn over
 * earlier ones, so the order of the walk affects the picture.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <nimbrel/engine/detail/float_mode_guard.h>
#include <nimbrel/engine/detail/ramp_color.h>
#include <nimbrel/engine/detail/truncation.h>
#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/particle_look.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/camera.h>
#include <nimbrel/render/detail/figure_raster.h>
#include <nimbrel/render/detail/pixel_rows.h>
#include <nimbrel/render/detail/sprite_cell.h>
#include <nimbrel/render/detail/sprite_raster.h>
#include <nimbrel/render/particle_drawing.h>
#include <nimbrel/render/particle_figure.h>
#include <nimbrel/render/pixel_blend.h>
#include <nimbrel/render/pixel_buffer.h>
#include <nimbrel/render/sprite_blit.h>
#include <nimbrel/render/textured_sprite.h>

namespace nimbrel {

namespace {

// The n by n figure of a particle at pixel (px, py), as particle_look.h places it, clipped to
// the surface, a run of each row at a time.
template <class Rows>
void DrawSquareOrDisc(Rows& rows, std::int32_t px, std::int32_t py, std::int32_t n,
                      ParticleShape shape, RgbaColor color, BlendMode mode) {
    // For even n the extra pixel falls to the right and below: n = 4 covers px - 1 to px + 2, n =
    // 5 covers px - 2 to px + 2. The 64-bit sums keep positions near the 32-bit limits from
    // overflowing.
    const std::int64_t left = std::int64_t{px} - (n - 1) / 2;
    const std::int64_t top = std::int64_t{py} - (n - 1) / 2;
    const std::int64_t nn = std::int64_t{n} * n;
    // i and j count within the figure, and these bounds keep top + j and left + i on the target,
    // as BlendRun requires. With top = -3 and n = 5, j starts at 3; a figure wholly outside gets
    // an empty range.
    const std::int64_t jFirst = std::max<std::int64_t>(0, -top);
    const std::int64_t jEnd = std::min<std::int64_t>(n, rows.Height() - top);
    const std::int64_t iFirst = std::max<std::int64_t>(0, -left);
    const std::int64_t iEnd = std::min<std::int64_t>(n, rows.Width() - left);
    for (std::int64_t j = jFirst; j < jEnd; ++j) {
        const auto y = static_cast<std::int32_t>(top + j);
        // Twice the distance from the figure's centre to the row's centre, so that half pixels
        // stay whole numbers: n = 4 gives -3, -1, 1, 3. Doubling the radius as well makes the
        // limit n * n.
        const std::int64_t dy = 2 * j + 1 - n;
        std::int64_t from = iFirst;
        std::int64_t to = iEnd;
        if (shape == ParticleShape::Disc) {
            // The row's pixels with (2i + 1 - n)^2 <= n^2 - dy^2 form one run around the centre.
            while (from < to && (2 * from + 1 - n) * (2 * from + 1 - n) + dy * dy > nn) {
                ++from;
            }
            // The run's last pixel is to - 1, hence the -1 here against +1 above. In the first row
            // of a disc with n = 4, both end pixels give 9 + 9 > 16 and drop out, leaving pixels 1
            // and 2.
            while (to > from && (2 * to - 1 - n) * (2 * to - 1 - n) + dy * dy > nn) {
                --to;
            }
        }
        if (from < to) {
            BlendRun(rows, y, static_cast<std::int32_t>(left + from),
                     static_cast<std::int32_t>(left + to), color, mode);
        }
    }
}

// Guards PlotInside, which indexes the pixels without a bounds test.
bool Inside(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    return x >= 0 && y >= 0 && x < width && y < height;
}

// Every DrawParticles: Target is Surface or PixelBuffer.
template <class Target>
void DrawOnto(const Emitter& emitter, Target& surface, const Camera& camera) {
    const ParticleLook& look = emitter.Look();
    if (!look.drawn) {
        return;
    }
    const detail::FloatModeGuard floatMode;
    const bool blend = emitter.Blend();
    const bool useImage = emitter.UseImage();
    const RgbColor startColor = emitter.StartColor();
    const RgbColor endColor = emitter.EndColor();
    const SpriteSheet& sheet = emitter.Sheet();
    const Particle* particles = emitter.Particles();
    const std::int32_t particleCount = emitter.ParticleCount();
    // The look's blend mode counts only while the emitter's blend is on.
    const BlendMode mode = blend ? look.blendMode : BlendMode::Replace;
    // The classic look, one opaque pixel of the ramp's colour, without asking the curves.
    const bool classic = !useImage && !look.gradient && !look.size && !look.alpha &&
                         !look.variation.Any() && !look.UsesFigures();
    const bool figures = !useImage && look.UsesFigures();
    // A textured look whose sheet is not loaded goes on to the plain cell path below instead.
    const bool texturedSprites = useImage && look.sprite.textured && sheet.IsLoaded();
    // Each draw works out its own order, so that draws of one emitter may overlap.
    std::vector<std::int32_t> order;
    // Null means pool order, which is also what remains when DrawSequence returns false. Otherwise
    // it points into order, which must not be resized until the loop ends.
    const std::int32_t* sequence = nullptr;
    if (emitter.Look().order != DrawOrder::Pool) {
        order.resize(static_cast<std::size_t>(emitter.ParticleCount()));
        sequence = emitter.DrawSequence(order.data()) ? order.data() : nullptr;
    }
    const std::int32_t* lifetimeOffsets = emitter.LifetimeOffsets();
    const std::int32_t lifetime = emitter.Lifetime();
    const ParticleTraits* traits = emitter.TraitsData();
    // Stands in when the emitter has no traits, so that own can be bound for every particle.
    const ParticleTraits noTraits;
    const double cameraX = static_cast<double>(camera.x);
    const double cameraY = static_cast<double>(camera.y);
    // The pixel format is settled once here, outside the loop. rows keeps a raw pointer to the
    // pixels while sprite cells are drawn through surface itself, so nothing inside may reallocate
    // or reformat the target.
    detail::WithPixelRows(surface, [&](auto& rows) {
        const std::int32_t width = rows.Width();
        const std::int32_t height = rows.Height();
        for (std::int32_t k = 0; k < particleCount; ++k) {
            const std::int32_t i = sequence ? sequence[k] : k;
            const Particle& particle = particles[i];
            const std::int32_t ownLifetime =
                lifetimeOffsets[i] == 0 ? lifetime : emitter.ParticleLifetime(i);
            const ParticleTraits& own = traits ? traits[i] : noTraits;
            if (texturedSprites) {
                std::optional<TexturedSprite> cell =
                    MakeTexturedSprite(look, sheet, particle, ownLifetime, own);
                if (cell) {
                    // Subtracting a whole number of pixels keeps the fraction that places the cell
                    // between pixels: 10.75 with the camera at 3 becomes 7.75.
                    cell->x -= cameraX;
                    cell->y -= cameraY;
                    detail::DrawTexturedSprite(
                        rows, sheet, *cell, look.sprite,
                        look.VariedColorAt(startColor, endColor, particle.age, ownLifetime, own),
                        mode);
                }
                continue;
            }
            if (figures) {
                ParticleFigure figure;
                const float size = look.VariedSizeAt(particle.age, ownLifetime, own);
                if (MakeParticleFigure(look, particle.position, particle.velocity, particle.age,
                                       size, own, figure)) {
                    figure.x -= cameraX;
                    figure.y -= cameraY;
                    // Rows it cannot reach need no colour: its corners lie within the larger
                    // half-extent, plus the smooth edges' pixel, of its centre.
                    const double reach = std::max(figure.halfLength, figure.halfWidth) * 1.5 + 2.0;
                    // The factor 1.5 exceeds the square root of 2, the most a corner's distance
                    // can be relative to the larger half-extent. Half-extents 4 and 1 give a reach
                    // of 8, so a centre at y = -9 is skipped. The negated form also skips a NaN
                    // centre.
                    if (!(figure.y + reach >= 0.0 && figure.y - reach <= height)) {
                        continue;
                    }
                    // Passed on without PlainColor, because DrawFigureRows applies it after
                    // scaling the alpha by each pixel's coverage; doing it here too would multiply
                    // the colour by alpha twice.
                    const RgbaColor color =
                        look.VariedColorAt(startColor, endColor, particle.age, ownLifetime, own);
                    detail::DrawFigureRows(rows, figure, color, mode);
                }
                continue;
            }
            // A position without a 32-bit pixel lies outside every surface.
            std::optional<std::int32_t> px = detail::TruncateToInt32(particle.position.x);
            std::optional<std::int32_t> py = detail::TruncateToInt32(particle.position.y);
            // The shift must follow the truncation. Position 0.5 with the camera at 1 gives pixel
            // 0, then -1; subtracting first would give -0.5, which truncates to 0 and breaks the
            // exact move. Shift may itself return nothing, so the test for a missing pixel comes
            // afterwards.
            if (px && py && (camera.x != 0 || camera.y != 0)) {
                px = Camera::Shift(*px, camera.x);
                py = Camera::Shift(*py, camera.y);
            }
            if (!px || !py) {
                continue;
            }
            if (classic) {
                if (!Inside(*px, *py, width, height)) {
                    continue;
                }
                const RgbColor ramp =
                    detail::InlineRampColor(startColor, endColor, particle.age, ownLifetime);
                // With alpha 255 PlainColor changes nothing, as c * 255 / 255 is c.
                detail::PlotInside(
                    rows, *px, *py,
                    detail::PlainColor(RgbaColor{ramp.red, ramp.green, ramp.blue, 255}, mode),
                    mode);
                continue;
            }
            if (useImage) {
                const std::optional<std::int32_t> column =
                    SpriteColumn(particle.age, sheet.FrameCount(), ownLifetime);
                const std::optional<std::int32_t> row =
                    SpriteRow(particle.velocity, sheet.DirectionCount());
                // The position is passed on without an Inside test, since a cell that starts off
                // the target can still reach into it.
                if (column && row) {
                    // Turning blend on is not enough for sprite cells: without a chosen mode they
                    // are copied as they are. BlendCell receives only the alpha of the varied
                    // colour, so the ramp does not tint these cells.
                    if (blend && look.blendModeChosen) {
                        BlendCell(
                            sheet, surface, *px, *py, *column, *row, sheet.HasMask(),
                            look.blendMode,
                            look.VariedColorAt(startColor, endColor, particle.age, ownLifetime, own)
                                .alpha);
                    } else {
                        BlitCell(sheet, surface, *px, *py, *column, *row, sheet.HasMask());
                    }
                }
                continue;
            }
            const std::int32_t n =
                ParticlePixelSize(look.VariedSizeAt(particle.age, ownLifetime, own));
            // Rows the n by n figure does not reach need no colour.
            const std::int64_t top = std::int64_t{*py} - (n - 1) / 2;
            // Uses the same top as DrawSquareOrDisc. With n = 5 and py = -3 the figure covers rows
            // -5 to -1, so top + n is 0 and it is skipped; py = -2 still reaches row 0.
            if (n < 1 || top + n <= 0 || top >= height) {
                continue;
            }
            const RgbaColor color = detail::PlainColor(
                look.VariedColorAt(startColor, endColor, particle.age, ownLifetime, own), mode);
            // Square and disc are the same single pixel at this size, so the shape need not be
            // asked.
            if (n == 1) {
                if (Inside(*px, *py, width, height)) {
                    detail::PlotInside(rows, *px, *py, color, mode);
                }
            } else if (n > 1) {
                DrawSquareOrDisc(rows, *px, *py, n, look.shape, color, mode);
            }
        }
    });
}

}  // namespace

// The default camera at (0, 0) leaves every position unshifted.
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
