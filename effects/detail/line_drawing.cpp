/*
 * Walks a segment pixel by pixel in integer arithmetic and hands each pixel that lies inside the
 * target to its SetPixel. One template does the walk for three targets: a Surface, a PixelBuffer,
 * and QuadTarget, which writes four vertices where the others take a pixel. Clipping sits in the
 * shared walk, so for the same size and camera all three receive the same pixels in the same
 * order.
 */
#include <nimbrel/effects/detail/line_drawing.h>

#include <cstdint>
#include <cstdlib>

#include <nimbrel/render/pixel_buffer.h>

namespace nimbrel {

namespace {

// Beyond this many pixels from the origin a line is clipped anyway; clamping first keeps the
// truncation to an integer defined (and a NaN end draws from 0).
constexpr float kReach = 1'000'000.0f;

std::int64_t ToPixel(float value) {
    // The comparison is negated so that NaN, for which it is false, enters this branch and becomes
    // 0 instead of reaching the cast below.
    if (!(value > -kReach)) {
        return value != value ? 0 : static_cast<std::int64_t>(-kReach);
    }
    if (!(value < kReach)) {
        return static_cast<std::int64_t>(kReach);
    }
    return static_cast<std::int64_t>(value);
}

// Both DrawLines: Target is Surface or PixelBuffer.
template <class Target>
void DrawLineOnto(Target& surface, Vector2 start, Vector2 end, PackedColor colour,
                  const Camera& camera) {
    // Shifted after the truncation, as every drawn pixel is.
    std::int64_t x = ToPixel(start.x) - camera.x;
    std::int64_t y = ToPixel(start.y) - camera.y;
    const std::int64_t x1 = ToPixel(end.x) - camera.x;
    const std::int64_t y1 = ToPixel(end.y) - camera.y;
    const std::int64_t dx = std::llabs(x1 - x);
    const std::int64_t dy = -std::llabs(y1 - y);
    const std::int64_t sx = x < x1 ? 1 : -1;
    const std::int64_t sy = y < y1 ? 1 : -1;
    // dy is held negative, so error weighs a step in x against a step in y. From (0, 0) to (3, 1),
    // dx = 3, dy = -1 and error starts at 2; the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
    std::int64_t error = dx + dy;
    for (;;) {
        if (x >= 0 && y >= 0 && x < surface.Width() && y < surface.Height()) {
            surface.SetPixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), colour);
        }
        // Tested after drawing, so the end pixel is included and a segment within one pixel still
        // draws it.
        if (x == x1 && y == y1) {
            break;
        }
        // Both tests below use this one value, so a single round can step in x and in y.
        const std::int64_t twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
}

// Takes each pixel of a line as a quad.
struct QuadTarget {
    std::int32_t width;
    std::int32_t height;
    std::span<ParticleVertex> vertices;
    std::int64_t next;  // the next quad's index
    std::int64_t count = 0;

    std::int32_t Width() const { return width; }
    std::int32_t Height() const { return height; }
    void SetPixel(std::int32_t x, std::int32_t y, PackedColor colour) {
        // Counted before the room check, so the total is right even when vertices is too small to
        // take every quad.
        ++count;
        const std::int64_t quad = next++;
        if (quad >= static_cast<std::int64_t>(vertices.size() / kVerticesPerQuad)) {
            return;
        }
        const float left = static_cast<float>(x);
        const float top = static_cast<float>(y);
        const float xs[] = {left, left + 1.0f, left + 1.0f, left};
        const float ys[] = {top, top, top + 1.0f, top + 1.0f};
        for (int k = 0; k < kVerticesPerQuad; ++k) {
            ParticleVertex& corner =
                vertices[static_cast<std::size_t>(quad) * kVerticesPerQuad + k];
            corner = ParticleVertex{xs[k],          ys[k], RedOf(colour), GreenOf(colour),
                                    BlueOf(colour), 255,   0.0f,          0.0f};
        }
    }
};

}  // namespace

std::int64_t LineQuads(Vector2 start, Vector2 end, PackedColor colour, std::int32_t width,
                       std::int32_t height, std::span<ParticleVertex> vertices, std::int64_t first,
                       const Camera& camera) {
    QuadTarget target{width, height, vertices, first};
    DrawLineOnto(target, start, end, colour, camera);
    return target.count;
}

void DrawLine(Surface& surface, Vector2 start, Vector2 end, PackedColor colour,
              const Camera& camera) {
    DrawLineOnto(surface, start, end, colour, camera);
}

void DrawLine(PixelBuffer& buffer, Vector2 start, Vector2 end, PackedColor colour,
              const Camera& camera) {
    DrawLineOnto(buffer, start, end, colour, camera);
}

}  // namespace nimbrel
