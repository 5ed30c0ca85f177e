#pragma once

#include <cstdint>
#include <span>

#include <nimbrel/engine/vector2.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/camera.h>
#include <nimbrel/render/particle_vertices.h>

namespace nimbrel {

class PixelBuffer;

// Draws the segment from start to end, one pixel wide, in colour. Each end truncates toward
// zero to a whole pixel, as particles do; ends far outside the surface are clamped to a range
// that keeps the truncation defined, and pixels outside the surface are clipped. The pixels
// are those of the classic integer line walk from the first end to the second. A camera moves
// the truncated ends, and so every pixel, by its offset.
void DrawLine(Surface& surface, Vector2 start, Vector2 end, PackedColor colour,
              const Camera& camera = {});
// The same pixels, into the caller's own.
void DrawLine(PixelBuffer& buffer, Vector2 start, Vector2 end, PackedColor colour,
              const Camera& camera = {});
// The same pixels of a width by height picture as quads for the GPU, one per pixel (its square,
// in colour, alpha 255; corners as FillParticleVertices orders them), written from quad first
// on while vertices has room. Returns how many pixels the line has in the picture.
std::int64_t LineQuads(Vector2 start, Vector2 end, PackedColor colour, std::int32_t width,
                       std::int32_t height, std::span<ParticleVertex> vertices, std::int64_t first,
                       const Camera& camera = {});

}  // namespace nimbrel
