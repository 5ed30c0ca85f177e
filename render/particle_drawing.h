#pragma once

namespace nimbrel {

struct Camera;
class Emitter;
class PixelBuffer;
class Surface;

// Draws every live particle of emitter onto surface, in slot order, reading the emitter and
// changing nothing of it: the classic look is one pixel of the colour ramp per particle; with
// the looks of particle_look.h, the figure of its size in its colour and alpha at its age; with
// UseImage, the sheet's cell of its age and heading (render/sprite_blit.h). Particles whose
// position has no 32-bit pixel are left out.
void DrawParticles(const Emitter& emitter, Surface& surface);
// The same into buffer, the caller's own pixels, with the same colours as onto a Surface of the
// same size and contents.
void DrawParticles(const Emitter& emitter, PixelBuffer& buffer);
// The same, seen through a camera (render/camera.h): every pixel moved by its offset.
void DrawParticles(const Emitter& emitter, Surface& surface, const Camera& camera);
void DrawParticles(const Emitter& emitter, PixelBuffer& buffer, const Camera& camera);

}  // namespace nimbrel
