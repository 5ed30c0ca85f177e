/*
 * Draws one cell of a sprite sheet at a place on a Surface or PixelBuffer, either copied with
 * block transfers or blended pixel by pixel. The public overloads only forward to two templates,
 * so both kinds of target run the same code. Each template returns at once without a loaded sheet,
 * then turns column and row into the cell's pixel corner in the sheet. Copying leaves the clipping
 * to BlockTransfer, whereas blending narrows its own loops before it calls GetPixel and PutPixel.
 */
#include <algorithm>
#include <cstdint>

#include <nimbrel/engine/sprite_sheet.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/pixel_blend.h>
#include <nimbrel/render/pixel_buffer.h>
#include <nimbrel/render/sprite_blit.h>

namespace nimbrel {

namespace {

// Both BlitCells: Target is Surface or PixelBuffer.
template <class Target>
void BlitOnto(const SpriteSheet& image, Target& target, std::int32_t x, std::int32_t y,
              std::int32_t column, std::int32_t row, bool useMask) {
    if (!image.IsLoaded()) {
        return;
    }
    // A cell whose corner has no 32-bit coordinate lies wholly outside the sheet.
    const std::int32_t cellWidth = image.CellWidth();
    const std::int32_t cellHeight = image.CellHeight();
    // Multiplied in 64 bits so that the range test sees the true product: cells 64 pixels wide at
    // column 40000000 start at 2560000000, above INT32_MAX, and nothing is drawn.
    const std::int64_t sourceX = std::int64_t{cellWidth} * column;
    const std::int64_t sourceY = std::int64_t{cellHeight} * row;
    if (sourceX < INT32_MIN || sourceX > INT32_MAX || sourceY < INT32_MIN || sourceY > INT32_MAX) {
        return;
    }
    const auto sx = static_cast<std::int32_t>(sourceX);
    const auto sy = static_cast<std::int32_t>(sourceY);
    // The order of the two transfers matters. Under a black mask pixel the target becomes white
    // and the AND then leaves exactly the sheet's colour; done the other way round, the white
    // would cover the sprite.
    if (useMask && image.HasMask()) {
        // Opaque parts of the sprite turn white, then the sprite is ANDed in: where the sheet is
        // white (transparent) the surface keeps its colour.
        target.BlockTransfer(x, y, cellWidth, cellHeight, *image.Mask(), sx, sy,
                             RasterOp::MergePaint);
        target.BlockTransfer(x, y, cellWidth, cellHeight, *image.Image(), sx, sy,
                             RasterOp::SourceAnd);
    } else {
        target.BlockTransfer(x, y, cellWidth, cellHeight, *image.Image(), sx, sy,
                             RasterOp::SourceCopy);
    }
}

// Both BlendCells, likewise.
template <class Target>
void BlendOnto(const SpriteSheet& image, Target& target, std::int32_t x, std::int32_t y,
               std::int32_t column, std::int32_t row, bool useMask, BlendMode mode,
               std::uint8_t alpha) {
    if (!image.IsLoaded()) {
        return;
    }
    const Surface& sheet = *image.Image();
    const bool masked = useMask && image.HasMask();
    // In 64 bits neither the corner nor the sums below can overflow, so a cell far outside needs
    // no test of its own: its ranges come out empty.
    const std::int64_t cellWidth = image.CellWidth();
    const std::int64_t cellHeight = image.CellHeight();
    const std::int64_t sheetLeft = cellWidth * column;
    const std::int64_t sheetTop = cellHeight * row;
    // Only the part of the cell inside both the sheet and the target is visited, however large
    // the cell claims to be.
    const std::int64_t iFirst = std::max({std::int64_t{0}, -sheetLeft, -std::int64_t{x}});
    // Offsets within the cell, end excluded. With a cell 32 wide at sheetLeft 64 in a sheet 80
    // wide, drawn at x = -5 on a target 100 wide, i runs from 5 to min(32, 16, 105) = 16, which is
    // 11 columns.
    const std::int64_t iEnd =
        std::min({cellWidth, sheet.Width() - sheetLeft, target.Width() - std::int64_t{x}});
    const std::int64_t jFirst = std::max({std::int64_t{0}, -sheetTop, -std::int64_t{y}});
    const std::int64_t jEnd =
        std::min({cellHeight, sheet.Height() - sheetTop, target.Height() - std::int64_t{y}});
    for (std::int64_t j = jFirst; j < jEnd; ++j) {
        const auto sheetY = static_cast<std::int32_t>(sheetTop + j);
        const auto targetY = static_cast<std::int32_t>(std::int64_t{y} + j);
        for (std::int64_t i = iFirst; i < iEnd; ++i) {
            const auto sheetX = static_cast<std::int32_t>(sheetLeft + i);
            // Anything but exact black skips the pixel, so a grey mask pixel is transparent here,
            // while BlitOnto would mix it in bit by bit. The mask is read at the sheet's
            // coordinates and so must share its layout.
            if (masked && image.Mask()->GetPixel(sheetX, sheetY) != 0) {
                continue;  // transparent here
            }
            const PackedColor s = sheet.GetPixel(sheetX, sheetY);
            // One alpha serves the whole cell; PutPixel ignores it in Replace mode.
            const RgbaColor color{RedOf(s), GreenOf(s), BlueOf(s), alpha};
            PutPixel(target, static_cast<std::int32_t>(std::int64_t{x} + i), targetY, color, mode);
        }
    }
}

}  // namespace

void BlitCell(const SpriteSheet& sheet, Surface& target, std::int32_t x, std::int32_t y,
              std::int32_t column, std::int32_t row, bool useMask) {
    BlitOnto(sheet, target, x, y, column, row, useMask);
}

void BlitCell(const SpriteSheet& sheet, PixelBuffer& target, std::int32_t x, std::int32_t y,
              std::int32_t column, std::int32_t row, bool useMask) {
    BlitOnto(sheet, target, x, y, column, row, useMask);
}

void BlendCell(const SpriteSheet& sheet, Surface& target, std::int32_t x, std::int32_t y,
               std::int32_t column, std::int32_t row, bool useMask, BlendMode mode,
               std::uint8_t alpha) {
    BlendOnto(sheet, target, x, y, column, row, useMask, mode, alpha);
}

void BlendCell(const SpriteSheet& sheet, PixelBuffer& target, std::int32_t x, std::int32_t y,
               std::int32_t column, std::int32_t row, bool useMask, BlendMode mode,
               std::uint8_t alpha) {
    BlendOnto(sheet, target, x, y, column, row, useMask, mode, alpha);
}

}  // namespace nimbrel
