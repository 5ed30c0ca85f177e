#include <nimbrel/render/particle_vertices.h>

#include <optional>

#include <nimbrel/engine/detail/float_mode_guard.h>
#include <nimbrel/engine/detail/truncation.h>
#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/particle_look.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/camera.h>
#include <nimbrel/render/detail/sprite_cell.h>
#include <nimbrel/render/pixel_buffer.h>

namespace nimbrel {

namespace {

struct Box {
    std::int64_t left, top, right, bottom;
};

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
    for (int k = 0; k < kVerticesPerQuad; ++k) {
        ParticleVertex& corner = corners[k];
        corner = colour;
        corner.x = xs[k];
        corner.y = ys[k];
        corner.u = us[k];
        corner.v = vs[k];
    }
}

}  // namespace

std::int32_t FillParticleVertices(const Emitter& emitter, std::span<ParticleVertex> vertices) {
    return FillParticleVertices(emitter, vertices, Camera{});
}

std::int32_t FillParticleVertices(const Emitter& emitter, std::span<ParticleVertex> vertices,
                                  const Camera& camera) {
    const detail::FloatModeGuard floatMode;
    const std::size_t quadCapacity = vertices.size() / kVerticesPerQuad;
    const SpriteSheet& sprites = emitter.Sheet();
    const Surface* sheet = sprites.Image();
    if (emitter.UseImage() && sheet == nullptr) {
        return 0;
    }
    std::size_t quads = 0;
    for (std::int32_t i = 0; i < emitter.ParticleCount() && quads < quadCapacity; ++i) {
        const Particle& particle = emitter.Particles()[i];
        std::optional<std::int32_t> px = detail::TruncateToInt32(particle.position.x);
        std::optional<std::int32_t> py = detail::TruncateToInt32(particle.position.y);
        if (px && py && (camera.x != 0 || camera.y != 0)) {
            px = Camera::Shift(*px, camera.x);
            py = Camera::Shift(*py, camera.y);
        }
        if (!px || !py) {
            continue;
        }
        ParticleVertex* corners = &vertices[quads * kVerticesPerQuad];
        const std::int32_t lifetime = emitter.ParticleLifetime(i);
        if (emitter.UseImage()) {
            const std::optional<std::int32_t> column =
                SpriteColumn(particle.age, sprites.FrameCount(), lifetime);
            const std::optional<std::int32_t> row =
                SpriteRow(particle.velocity, sprites.DirectionCount());
            if (!column || !row || *column < 0 || *column >= sprites.FrameCount() || *row < 0 ||
                *row >= sprites.DirectionCount()) {
                continue;
            }
            const std::int64_t w = sprites.CellWidth();
            const std::int64_t h = sprites.CellHeight();
            const std::int64_t sx = w * *column;
            const std::int64_t sy = h * *row;
            ParticleVertex white;
            white.red = white.green = white.blue = 255;
            // Cells take the particle's alpha only where the software drawing blends them.
            white.alpha = emitter.Blend() && emitter.Look().blendModeChosen
                              ? emitter.ParticleAlpha(i)
                              : std::uint8_t{255};
            WriteQuad(corners, Box{*px, *py, *px + w, *py + h}, white, Ratio(sx, sheet->Width()),
                      Ratio(sy, sheet->Height()), Ratio(sx + w, sheet->Width()),
                      Ratio(sy + h, sheet->Height()));
        } else {
            const std::int32_t n = ParticlePixelSize(emitter.ParticleSize(i));
            if (n < 1) {
                continue;
            }
            const RgbaColor rgba = emitter.ParticleColor(i);
            ParticleVertex colour;
            colour.red = rgba.red;
            colour.green = rgba.green;
            colour.blue = rgba.blue;
            colour.alpha = rgba.alpha;
            const std::int64_t left = std::int64_t{*px} - (n - 1) / 2;
            const std::int64_t top = std::int64_t{*py} - (n - 1) / 2;
            WriteQuad(corners, Box{left, top, left + n, top + n}, colour, 0.0f, 0.0f, 1.0f, 1.0f);
        }
        ++quads;
    }
    return static_cast<std::int32_t>(quads);
}

std::int32_t FillQuadIndices(std::span<std::int32_t> indices, std::int32_t quadCount) {
    std::int32_t quads = quadCount < 0 ? 0 : quadCount;
    if (static_cast<std::size_t>(quads) > indices.size() / kIndicesPerQuad) {
        quads = static_cast<std::int32_t>(indices.size() / kIndicesPerQuad);
    }
    constexpr std::int32_t kCorners[kIndicesPerQuad] = {0, 1, 2, 2, 3, 0};
    for (std::int32_t q = 0; q < quads; ++q) {
        for (std::int32_t k = 0; k < kIndicesPerQuad; ++k) {
            indices[static_cast<std::size_t>(q) * kIndicesPerQuad + k] =
                q * kVerticesPerQuad + kCorners[k];
        }
    }
    return quads;
}

bool CopySheetForTexture(const SpriteSheet& image, PixelBuffer& target) {
    const Surface* sheet = image.Image();
    if (sheet == nullptr || sheet->Width() != target.Width() ||
        sheet->Height() != target.Height()) {
        return false;
    }
    const Surface* mask = image.HasMask() ? image.Mask() : nullptr;
    for (std::int32_t y = 0; y < sheet->Height(); ++y) {
        for (std::int32_t x = 0; x < sheet->Width(); ++x) {
            const bool transparent = mask != nullptr && mask->GetPixel(x, y) != 0;
            target.SetPixel(x, y, sheet->GetPixel(x, y), transparent ? 0 : 255);
        }
    }
    return true;
}

}  // namespace nimbrel
