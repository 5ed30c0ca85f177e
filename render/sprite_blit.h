#pragma once

#include <cstdint>

#include <nimbrel/engine/blend_mode.h>

namespace nimbrel {

class PixelBuffer;
class SpriteSheet;
class Surface;

// Copies the cell (column, row) of sheet onto target with its top-left corner at (x, y): through
// the mask when useMask is set and the sheet has one, as a plain copy otherwise. Nothing without
// a loaded sheet; cells outside the sheet and pixels outside target are clipped.
void BlitCell(const SpriteSheet& sheet, Surface& target, std::int32_t x, std::int32_t y,
              std::int32_t column, std::int32_t row, bool useMask);
void BlitCell(const SpriteSheet& sheet, PixelBuffer& target, std::int32_t x, std::int32_t y,
              std::int32_t column, std::int32_t row, bool useMask);

// Combines the cell (column, row) of sheet into target with its top-left corner at (x, y), pixel
// by pixel through mode (blend_mode.h) with the given alpha. With useMask and a mask, only the
// pixels whose mask pixel is black take part; otherwise every pixel of the cell. Pixels outside
// the sheet or target are left out.
void BlendCell(const SpriteSheet& sheet, Surface& target, std::int32_t x, std::int32_t y,
               std::int32_t column, std::int32_t row, bool useMask, BlendMode mode,
               std::uint8_t alpha);
void BlendCell(const SpriteSheet& sheet, PixelBuffer& target, std::int32_t x, std::int32_t y,
               std::int32_t column, std::int32_t row, bool useMask, BlendMode mode,
               std::uint8_t alpha);

}  // namespace nimbrel
