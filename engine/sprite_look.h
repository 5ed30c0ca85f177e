#pragma once

#include <cstdint>

namespace nimbrel {

// Which sheet column a textured sprite shows (SpriteLook); its row is its heading's, as always,
// except under Heading, which has one row.
enum class SpriteFrames : std::uint8_t {
    Age,      // (age * frameCount) / lifetime, as the classic cells
    Heading,  // the heading's sector of frameCount over a full turn (sprite_cell.h's rows)
    Rate,     // trunc(double(age) * double(frameRate))
};

// How an emitter draws sprite cells as textures, off by default (cells are then copied with
// their top-left corner on the particle's pixel, as they always were). Textured, a cell is:
// - scaled to a drawn width of the size curve's value (the cell's own width without a curve)
//   times the particle's size factor, its height in the cell's proportion;
// - placed with its anchor point (fractions of the cell from its top-left corner) on the
//   particle's exact position, and turned as a figure is (particle_figure.h's axis);
// - tinted when tint is set: each texel component t times the particle's colour component c,
//   (t * c) / 255; its alpha is the particle's;
// - of column (the frame's column plus trunc(startFrame * frameCount)) modulo frameCount, the
//   start frame drawn at emission when randomStartFrame is set (particle_variation.h).
// A pixel takes part when its centre falls in the turned cell: with (u, v) its offset in the
// cell's frame (particle_figure.h) and W, H the drawn size, the texel is column
// floor((u + anchorX * W) * cellWidth / W), row floor((v + anchorY * H) * cellHeight / H),
// worked in double precision. Through a mask, texels the mask marks (not black) are left out,
// except under the premultiplied blend, where the mask's red component m gives the texel's alpha
// 255 - m, both texel and alpha then scaled by the particle's alpha.
struct SpriteLook {
    bool textured = false;
    float anchorX = 0.5f;
    float anchorY = 0.5f;
    bool tint = false;
    SpriteFrames frames = SpriteFrames::Age;
    float frameRate = 0.0f;  // frames per step, for SpriteFrames::Rate
    bool randomStartFrame = false;
};

}  // namespace nimbrel
