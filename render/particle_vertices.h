#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace nimbrel {

struct Camera;
class Emitter;
class JobSystem;
class PixelBuffer;
class SpriteSheet;

// One corner of a particle's quad, laid out as SDL_Vertex is (SDL_RenderGeometry takes an array
// of these as it stands) and as an OpenGL or Vulkan vertex buffer can be described: position at
// byte 0 (two floats), colour at byte 8 (four unsigned bytes, red first), texture coordinates at
// byte 12 (two floats), 20 bytes a vertex.
struct ParticleVertex {
    float x = 0.0f;  // pixels, y growing downward
    float y = 0.0f;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;
    float u = 0.0f;  // in the sprite sheet: 0 at its left edge, 1 at its right
    float v = 0.0f;  // 0 at its top, 1 at its bottom
};
static_assert(sizeof(ParticleVertex) == 20, "the layout of SDL_Vertex");

inline constexpr std::int32_t kVerticesPerQuad = 4;
inline constexpr std::int32_t kIndicesPerQuad = 6;

// Fills vertices with one quad per drawn live particle, four corners each:
// top-left, top-right, bottom-right, bottom-left. Each quad covers what the software drawing
// covers for that particle, px and py being its truncated position:
//   - pixel mode: the n by n box of its size as particle_look.h places it (n = 1: the pixel
//     (px, py) to (px + 1, py + 1)), in its colour and alpha at its age (ParticleColor), with
//     texture coordinates 0 to 1 across the box, for a white texture (squares) or a round one
//     (discs: the GPU then approximates the software drawing's disc);
//   - sprite mode: the cell of its age and heading, from (px, py) to (px + cellWidth,
//     py + cellHeight), white (the texture's colour as it is) with alpha 255, or the particle's
//     alpha where the software drawing blends cells (blend on and a blend mode chosen), with
//     that cell's texture coordinates in the sheet, each the quotient of two integers in
//     double, rounded to float.
//   - figures (ParticleLook::UsesFigures): the turned, stretched quad of particle_figure.h,
//     corners at its centre -/+ the half-length along the axis and -/+ the half-width across
//     it (each half a pixel more for smooth edges, which reach that far), in the order above for an
//     unturned figure, in its varied colour and alpha, with texture coordinates 0 to 1 along and
//     across, for a white, round or soft round texture: the GPU then approximates the software
//     drawing's weights (docs/embedding.md).
//   - textured sprites (sprite_look.h): the turned, scaled, anchored quad of the cell, with its
//     texture coordinates in the sheet, white or tinted, in the particle's alpha.
// Quads come in the emitter's draw order (Emitter::DrawSequence), and an emitter that is not
// drawn gets none. Particles the software drawing leaves out get no quad: a position without a
// 32-bit pixel, a size below one pixel, a sprite cell that is undefined or lies outside the sheet,
// sprite mode without a sheet. The blend mode is the caller's to apply: docs/embedding.md gives the
// GPU blend of each.
//
// With a camera (render/camera.h) every quad moves by its offset, as the software drawing's
// pixels do.
std::int32_t FillParticleVertices(const Emitter& emitter, std::span<ParticleVertex> vertices,
                                  const Camera& camera);
// The same quads, filled by ranges of particles at once through jobs (engine/job_system.h) when
// vertices has room for every particle's quad; otherwise, or with jobs null, as above.
std::int32_t FillParticleVertices(const Emitter& emitter, std::span<ParticleVertex> vertices,
                                  const Camera& camera, JobSystem* jobs);
std::int32_t FillParticleVertices(const Emitter& emitter, std::span<ParticleVertex> vertices);

// Fills indices with the two triangles of each of the first quads, (0, 1, 2) and (2, 3, 0)
// counted from the quad's first corner, for SDL_RenderGeometry or glDrawElements. Writes
// min(quadCount, indices.size() / 6) quads' indices and returns how many quads that is.
std::int32_t FillQuadIndices(std::span<std::int32_t> indices, std::int32_t quadCount);

// Copies a sprite sheet (an emitter's Sheet()) into target, which must have the sheet's size, for
// use as a texture: each pixel in its colour, with alpha 0 where the mask marks it transparent
// (white) and 255 elsewhere, every pixel opaque without a mask. False, writing nothing, when no
// sheet is loaded or the sizes differ.
bool CopySheetForTexture(const SpriteSheet& sheet, PixelBuffer& target);

}  // namespace nimbrel
