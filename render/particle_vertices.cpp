/*
 * Builds vertex data for drawing an emitter's particles on a GPU: quads, their indices and the
 * sheet's texture pixels. The fill overloads end in the one taking a JobSystem, which settles the
 * drawing mode and order once and then calls WriteParticleQuad for each particle. That function
 * picks a textured sprite, a figure, a plain sheet cell or a coloured box, and passes it to the
 * matching corner writer. Skipped particles leave no gap, so the returned quad count is what a
 * caller should hand to FillQuadIndices. Large fills are split into ranges, written apart and then
 * packed together in draw order.
 */
#include <nimbrel/render/particle_vertices.h>

#include <cstring>
#include <optional>
#include <vector>

#include <nimbrel/engine/detail/float_mode_guard.h>
#include <nimbrel/engine/detail/truncation.h>
#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/job_system.h>
#include <nimbrel/engine/particle_look.h>
#include <nimbrel/engine/sprite_sheet.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/camera.h>
#include <nimbrel/render/detail/sprite_cell.h>
#include <nimbrel/render/particle_figure.h>
#include <nimbrel/render/pixel_buffer.h>
#include <nimbrel/render/textured_sprite.h>

namespace nimbrel {

namespace {

// Edges in whole pixels, right and bottom exclusive. They are 64-bit because a position near the
// end of the 32-bit range plus a cell or box size would overflow 32 bits.
struct Box {
    std::int64_t left, top, right, bottom;
};

// Divides in double and rounds once, to float. A cell starting at 64 in a sheet 192 wide gives 64
// / 192, about 0.333.
float Ratio(std::int64_t numerator, std::int32_t denominator) {
    return static_cast<float>(static_cast<double>(numerator) / static_cast<double>(denominator));
}

void WriteQuad(ParticleVertex* corners, const Box& box, ParticleVertex colour, float u0, float v0,
               float u1, float v1) {
    const float left = static_cast<float>(box.left);
    const float top = static_cast<float>(box.top);
    const float right = static_cast<float>(box.right);
    const float bottom = static_cast<float>(box.bottom);
    const float xs[] = {left, right, right, left};
    const float ys[] = {top, top, bottom, bottom};
    const float us[] = {u0, u1, u1, u0};
    const float vs[] = {v0, v0, v1, v1};
    // The whole colour vertex is copied first and its position and texture coordinates are then
    // replaced, so the caller need only fill in the colour bytes. The four arrays share one corner
    // order, clockwise on screen from the top left, which FillQuadIndices relies on.
    for (int k = 0; k < kVerticesPerQuad; ++k) {
        ParticleVertex& corner = corners[k];
        corner = colour;
        corner.x = xs[k];
        corner.y = ys[k];
        corner.u = us[k];
        corner.v = vs[k];
    }
}

// The turned, stretched quad of a figure (particle_figure.h): its centre plus or minus the
// half-length along the axis and the half-width across it, texture coordinates 0 to 1 along
// and across.
void WriteFigureQuad(ParticleVertex* corners, const ParticleFigure& figure, ParticleVertex colour) {
    // (ax, ay) runs from the centre to the end of the figure and (bx, by) from the centre to its
    // side, a quarter turn away. For centre (10, 20), axis (0, 1), half-length 3 and half-width 1
    // they are (0, 3) and (-1, 0), so corner 0 is (11, 17) and corner 1 is (11, 23).
    const double ax = figure.axisCos * figure.halfLength;
    const double ay = figure.axisSin * figure.halfLength;
    const double bx = -figure.axisSin * figure.halfWidth;
    const double by = figure.axisCos * figure.halfWidth;
    const double along[] = {-1.0, 1.0, 1.0, -1.0};
    const double across[] = {-1.0, -1.0, 1.0, 1.0};
    for (int k = 0; k < kVerticesPerQuad; ++k) {
        ParticleVertex& corner = corners[k];
        corner = colour;
        corner.x = static_cast<float>(figure.x + along[k] * ax + across[k] * bx);
        corner.y = static_cast<float>(figure.y + along[k] * ay + across[k] * by);
        corner.u = along[k] < 0.0 ? 0.0f : 1.0f;
        corner.v = across[k] < 0.0 ? 0.0f : 1.0f;
    }
}

// The turned quad of a textured sprite, its cell's texture coordinates in the sheet.
void WriteSpriteQuad(ParticleVertex* corners, const TexturedSprite& cell, const SpriteLook& look,
                     const SpriteSheet& image, ParticleVertex colour) {
    // Dereferenced unchecked: the fill function returns before any quad is written when images are
    // in use and no sheet is loaded.
    const Surface& sheet = *image.Image();
    const std::int64_t w = image.CellWidth();
    const std::int64_t h = image.CellHeight();
    const std::int64_t sx = w * cell.column;
    const std::int64_t sy = h * cell.row;
    // The anchor is a fraction of the drawn size, cell.width by cell.height, while w and h are the
    // cell's size in the sheet and serve only the texture coordinates. An anchorX of 0.5 with a
    // drawn width of 32 puts the left and right edges at -16 and 16, so the quad turns about its
    // middle.
    const double left = static_cast<double>(look.anchorX) * cell.width;
    const double top = static_cast<double>(look.anchorY) * cell.height;
    const double us[] = {-left, cell.width - left, cell.width - left, -left};
    const double vs[] = {-top, -top, cell.height - top, cell.height - top};
    const float tu[] = {Ratio(sx, sheet.Width()), Ratio(sx + w, sheet.Width())};
    const float tv[] = {Ratio(sy, sheet.Height()), Ratio(sy + h, sheet.Height())};
    for (int k = 0; k < kVerticesPerQuad; ++k) {
        ParticleVertex& corner = corners[k];
        corner = colour;
        corner.x = static_cast<float>(cell.x + us[k] * cell.axisCos - vs[k] * cell.axisSin);
        corner.y = static_cast<float>(cell.y + us[k] * cell.axisSin + vs[k] * cell.axisCos);
        // Corners 1 and 2 are the right edge and corners 2 and 3 the bottom edge before turning.
        // The texture coordinates stay with those corners, so the picture turns with the quad.
        corner.u = tu[k == 1 || k == 2 ? 1 : 0];
        corner.v = tv[k >= 2 ? 1 : 0];
    }
}

}  // namespace

std::int32_t FillParticleVertices(const Emitter& emitter, std::span<ParticleVertex> vertices) {
    return FillParticleVertices(emitter, vertices, Camera{}, nullptr);
}

namespace {

// Fewer particles than this a range are not worth a worker's start.
constexpr std::int32_t kMinParallelQuads = 4096;

// The quad of the live particle in slot i, written to corners; false, writing nothing, for a
// particle the software drawing leaves out.
bool WriteParticleQuad(const Emitter& emitter, std::int32_t i, const Camera& camera,
                       const SpriteSheet& sprites, const Surface* sheet, bool figures,
                       bool textured, ParticleVertex* corners) {
    const Particle& particle = emitter.Particles()[i];
    // The caller sets textured only with images in use and figures only without, so at most one of
    // the two flags is true. With neither, the quad is aligned to whole pixels below.
    if (textured) {
        const ParticleTraits traits = emitter.Traits(i);
        const std::int32_t lifetime = emitter.ParticleLifetime(i);
        const ParticleLook& look = emitter.Look();
        const std::optional<TexturedSprite> cell =
            MakeTexturedSprite(look, sprites, particle, lifetime, traits);
        if (!cell) {
            return false;
        }
        TexturedSprite seen = *cell;
        // The camera offset is taken off in double after the cell is made, so the fraction of a
        // pixel in the centre is kept.
        seen.x -= static_cast<double>(camera.x);
        seen.y -= static_cast<double>(camera.y);
        const RgbaColor rgba = look.VariedColorAt(emitter.StartColor(), emitter.EndColor(),
                                                  particle.age, lifetime, traits);
        ParticleVertex colour;
        // Without tint the colour is white, which leaves the texture's colours as they are when
        // multiplied; the particle's alpha applies either way.
        colour.red = look.sprite.tint ? rgba.red : std::uint8_t{255};
        colour.green = look.sprite.tint ? rgba.green : std::uint8_t{255};
        colour.blue = look.sprite.tint ? rgba.blue : std::uint8_t{255};
        colour.alpha = rgba.alpha;
        WriteSpriteQuad(corners, seen, look.sprite, sprites, colour);
        return true;
    }
    if (figures) {
        const ParticleTraits traits = emitter.Traits(i);
        const std::int32_t lifetime = emitter.ParticleLifetime(i);
        const ParticleLook& look = emitter.Look();
        ParticleFigure figure;
        // A false result may leave the figure partly filled in, so it must not be used; corners
        // has not been touched yet.
        if (!MakeParticleFigure(look, particle.position, particle.velocity, particle.age,
                                look.VariedSizeAt(particle.age, lifetime, traits), traits,
                                figure)) {
            return false;
        }
        figure.x -= static_cast<double>(camera.x);
        figure.y -= static_cast<double>(camera.y);
        const RgbaColor rgba = look.VariedColorAt(emitter.StartColor(), emitter.EndColor(),
                                                  particle.age, lifetime, traits);
        ParticleVertex colour;
        colour.red = rgba.red;
        colour.green = rgba.green;
        colour.blue = rgba.blue;
        colour.alpha = rgba.alpha;
        WriteFigureQuad(corners, figure, colour);
        return true;
    }
    std::optional<std::int32_t> px = detail::TruncateToInt32(particle.position.x);
    std::optional<std::int32_t> py = detail::TruncateToInt32(particle.position.y);
    // Both values are checked before they are dereferenced for the shift, and tested again after
    // it, so one test covers the shifted and unshifted cases.
    if (px && py && (camera.x != 0 || camera.y != 0)) {
        px = Camera::Shift(*px, camera.x);
        py = Camera::Shift(*py, camera.y);
    }
    if (!px || !py) {
        return false;
    }
    const std::int32_t lifetime = emitter.ParticleLifetime(i);
    if (emitter.UseImage()) {
        const std::optional<std::int32_t> column =
            SpriteColumn(particle.age, sprites.FrameCount(), lifetime);
        const std::optional<std::int32_t> row =
            SpriteRow(particle.velocity, sprites.DirectionCount());
        // A column or row outside the grid would give texture coordinates outside the sheet or in
        // a different cell, so such a particle gets no quad.
        if (!column || !row || *column < 0 || *column >= sprites.FrameCount() || *row < 0 ||
            *row >= sprites.DirectionCount()) {
            return false;
        }
        const std::int64_t w = sprites.CellWidth();
        const std::int64_t h = sprites.CellHeight();
        const std::int64_t sx = w * *column;
        const std::int64_t sy = h * *row;
        ParticleVertex white;
        white.red = white.green = white.blue = 255;
        // Cells take the particle's alpha only where the software drawing blends them.
        white.alpha = emitter.Blend() && emitter.Look().blendModeChosen ? emitter.ParticleAlpha(i)
                                                                        : std::uint8_t{255};
        WriteQuad(corners, Box{*px, *py, *px + w, *py + h}, white, Ratio(sx, sheet->Width()),
                  Ratio(sy, sheet->Height()), Ratio(sx + w, sheet->Width()),
                  Ratio(sy + h, sheet->Height()));
    } else {
        const ParticleTraits traits = emitter.Traits(i);
        const ParticleLook& look = emitter.Look();
        const std::int32_t n = ParticlePixelSize(look.VariedSizeAt(particle.age, lifetime, traits));
        if (n < 1) {
            return false;
        }
        const RgbaColor rgba = look.VariedColorAt(emitter.StartColor(), emitter.EndColor(),
                                                  particle.age, lifetime, traits);
        ParticleVertex colour;
        colour.red = rgba.red;
        colour.green = rgba.green;
        colour.blue = rgba.blue;
        colour.alpha = rgba.alpha;
        // An odd n is centred on the pixel, an even n reaches one pixel further right and down.
        // With px = 10, n = 5 covers 8 up to 13 and n = 4 covers 9 up to 13.
        const std::int64_t left = std::int64_t{*px} - (n - 1) / 2;
        const std::int64_t top = std::int64_t{*py} - (n - 1) / 2;
        WriteQuad(corners, Box{left, top, left + n, top + n}, colour, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    return true;
}

}  // namespace

std::int32_t FillParticleVertices(const Emitter& emitter, std::span<ParticleVertex> vertices,
                                  const Camera& camera) {
    return FillParticleVertices(emitter, vertices, camera, nullptr);
}

std::int32_t FillParticleVertices(const Emitter& emitter, std::span<ParticleVertex> vertices,
                                  const Camera& camera, JobSystem* jobs) {
    const detail::FloatModeGuard floatMode;
    // Only whole quads count: a span of 10 vertices holds 2 quads and its last 2 vertices are left
    // as they were.
    const std::size_t quadCapacity = vertices.size() / kVerticesPerQuad;
    const SpriteSheet& sprites = emitter.Sheet();
    const Surface* sheet = sprites.Image();
    // This has to come before any quad is written, since the sprite paths dereference the sheet
    // without a check of their own.
    if (emitter.UseImage() && sheet == nullptr) {
        return 0;
    }
    if (!emitter.Look().drawn) {
        return 0;
    }
    const bool figures = !emitter.UseImage() && emitter.Look().UsesFigures();
    const bool textured = emitter.UseImage() && emitter.Look().sprite.textured;
    // Each draw works out its own order, so that draws of one emitter may overlap.
    std::vector<std::int32_t> order;
    const std::int32_t* sequence = nullptr;
    if (emitter.Look().order != DrawOrder::Pool) {
        order.resize(static_cast<std::size_t>(emitter.ParticleCount()));
        // When DrawSequence returns false the order buffer is ignored and particles are taken in
        // slot order, as for DrawOrder::Pool.
        sequence = emitter.DrawSequence(order.data()) ? order.data() : nullptr;
    }
    const std::int32_t count = emitter.ParticleCount();
    // Writes the quads for positions begin to end of the draw order, packed from firstQuad on, and
    // returns how many there are. A skipped particle does not advance quads, so the next one
    // reuses its place. The capacity test comes before the write, so nothing goes past the room
    // given.
    const auto fillRange = [&](std::int32_t begin, std::int32_t end, std::size_t firstQuad,
                               std::size_t capacity) {
        std::size_t quads = 0;
        for (std::int32_t k = begin; k < end && quads < capacity; ++k) {
            const std::int32_t i = sequence ? sequence[k] : k;
            if (WriteParticleQuad(emitter, i, camera, sprites, sheet, figures, textured,
                                  &vertices[(firstQuad + quads) * kVerticesPerQuad])) {
                ++quads;
            }
        }
        return quads;
    };
    const std::int32_t workers = jobs != nullptr ? jobs->WorkerCount() : 1;
    // The parallel path gives every particle a place of its own, so it needs room for all of them,
    // even those that turn out to be skipped. With less room, which particles still fit depends on
    // how many earlier ones were skipped, and only the serial pass knows that.
    if (workers < 2 || count < 2 * kMinParallelQuads ||
        quadCapacity < static_cast<std::size_t>(count)) {
        return static_cast<std::int32_t>(fillRange(0, count, 0, quadCapacity));
    }
    // Every particle has at most one quad, so a range's quads fit where its particles' would:
    // the ranges fill at once, then close the gaps between them, in order.
    const std::int32_t rangeCount = std::min(workers * 4, count / kMinParallelQuads);
    std::vector<std::size_t> filled(static_cast<std::size_t>(rangeCount));
    // Each range ends where the next begins and the last ends at count, so no particle is missed
    // or done twice. The product is taken in 64 bits because count times range can exceed 32.
    const auto rangeStart = [&](std::int32_t range) {
        return static_cast<std::int32_t>(std::int64_t{count} * range / rangeCount);
    };
    // Ranges may run on several threads without a lock: each writes only its own stretch of
    // vertices and its own element of filled, which is sized beforehand and must not be resized
    // here.
    auto fillRanges = [&](std::int32_t first, std::int32_t last, std::int32_t) {
        // Floating-point modes belong to a thread, so the guard in the enclosing function does not
        // reach the workers.
        const detail::FloatModeGuard workerMode;
        for (std::int32_t range = first; range < last; ++range) {
            const std::int32_t begin = rangeStart(range);
            filled[static_cast<std::size_t>(range)] =
                fillRange(begin, rangeStart(range + 1), static_cast<std::size_t>(begin),
                          static_cast<std::size_t>(rangeStart(range + 1) - begin));
        }
    };
    // The packing below reads filled and moves the vertices, so every range must be finished when
    // this call returns.
    ParallelFor(jobs, rangeCount, 1, fillRanges);
    std::size_t quads = 0;
    for (std::int32_t range = 0; range < rangeCount; ++range) {
        const auto begin = static_cast<std::size_t>(rangeStart(range));
        // Ranges are packed in ascending order, which keeps the draw order and means a move never
        // overwrites a range still waiting. If range 0 filled 4990 of its 5000 places, range 1
        // moves from quad 5000 down to 4990. Source and destination then overlap, hence memmove
        // and not memcpy. While nothing has been skipped, quads equals begin and no copy is
        // needed.
        if (quads != begin) {
            std::memmove(&vertices[quads * kVerticesPerQuad], &vertices[begin * kVerticesPerQuad],
                         filled[static_cast<std::size_t>(range)] * kVerticesPerQuad *
                             sizeof(ParticleVertex));
        }
        quads += filled[static_cast<std::size_t>(range)];
    }
    return static_cast<std::int32_t>(quads);
}

std::int32_t FillQuadIndices(std::span<std::int32_t> indices, std::int32_t quadCount) {
    std::int32_t quads = quadCount < 0 ? 0 : quadCount;
    // A negative count has already become 0, so the cast to an unsigned type is sound. Room for 20
    // indices holds 3 whole quads, so a quadCount of 5 is cut to 3.
    if (static_cast<std::size_t>(quads) > indices.size() / kIndicesPerQuad) {
        quads = static_cast<std::int32_t>(indices.size() / kIndicesPerQuad);
    }
    constexpr std::int32_t kCorners[kIndicesPerQuad] = {0, 1, 2, 2, 3, 0};
    for (std::int32_t q = 0; q < quads; ++q) {
        for (std::int32_t k = 0; k < kIndicesPerQuad; ++k) {
            // Quad 2 starts at vertex 8 and gets 8, 9, 10, 10, 11, 8; both triangles share the
            // diagonal from corner 0 to corner 2.
            indices[static_cast<std::size_t>(q) * kIndicesPerQuad + k] =
                q * kVerticesPerQuad + kCorners[k];
        }
    }
    return quads;
}

bool CopySheetForTexture(const SpriteSheet& image, PixelBuffer& target) {
    const Surface* sheet = image.Image();
    // All checks come before the first write, so target is unchanged when the result is false.
    if (sheet == nullptr || sheet->Width() != target.Width() ||
        sheet->Height() != target.Height()) {
        return false;
    }
    const Surface* mask = image.HasMask() ? image.Mask() : nullptr;
    for (std::int32_t y = 0; y < sheet->Height(); ++y) {
        for (std::int32_t x = 0; x < sheet->Width(); ++x) {
            // The mask is read at the sheet's own coordinates, and any value other than 0 counts
            // as transparent. The sheet's colour is still passed on for such a pixel, with alpha
            // 0.
            const bool transparent = mask != nullptr && mask->GetPixel(x, y) != 0;
            target.SetPixel(x, y, sheet->GetPixel(x, y), transparent ? 0 : 255);
        }
    }
    return true;
}

}  // namespace nimbrel
