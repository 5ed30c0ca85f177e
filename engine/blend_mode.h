#pragma once

#include <cstdint>

namespace nimbrel {

// How a drawn particle's colour c (with alpha a) combines with the pixel u already there, per
// component, in integer arithmetic (divisions round down):
enum class BlendMode : std::uint8_t {
    Replace,  // c
    Average,  // (c + u) >> 1, the emitter's classic blend; alpha is not used
    Add,      // min(255, u + (c * a) / 255), saturating
    Alpha,    // (c * a + u * (255 - a)) / 255, source over
    // (u * m) / 255 with m = (c * a + 255 * (255 - a)) / 255: darkens toward c as a grows
    Multiply,
    // 255 - ((255 - u) * (255 - s)) / 255 with s = (c * a) / 255: lightens, never past 255
    Screen,
    // min(255, c + (u * (255 - a)) / 255): c already carries its alpha (for a plain particle
    // the drawing passes (c * a) / 255; for a sprite cell, see render/sprite_blit.h)
    Premultiplied,
};

}  // namespace nimbrel
