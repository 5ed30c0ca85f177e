/*
 * Draws one sheet cell, turned and scaled, by working backwards from the target. The box around
 * the turned cell, clipped to the target, bounds the loops; each pixel centre in it is turned back
 * into the cell's own axes and scaled to a sheet pixel, whose colour passes through mask, tint and
 * alpha to PlotInside. Going from target to sheet leaves no holes when the cell is enlarged and
 * plots no pixel twice when it is shrunk.
 */
#pragma once

#include <cmath>
#include <cstdint>

#include <nimbrel/engine/sprite_sheet.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/detail/figure_raster.h>
#include <nimbrel/render/detail/pixel_rows.h>
#include <nimbrel/render/textured_sprite.h>

// Drawing a TexturedSprite row by row. Internal to the drawing library.
namespace nimbrel::detail {

// Draws the cell of image as sprite_look.h says, tinted by color when tint is set, with the
// particle's alpha color.alpha, through mode.
template <class Rows>
void DrawTexturedSprite(Rows& rows, const SpriteSheet& image, const TexturedSprite& cell,
                        const SpriteLook& look, RgbaColor color, BlendMode mode) {
    // Dereferenced without a test, so the caller must pass a loaded sheet.
    const Surface& sheet = *image.Image();
    const Surface* mask = image.HasMask() ? image.Mask() : nullptr;
    const std::int32_t cellWidth = image.CellWidth();
    const std::int32_t cellHeight = image.CellHeight();
    // Taken in 64 bits, so that a large column or row cannot wrap round and pass the test below.
    const std::int64_t sheetLeft = std::int64_t{cellWidth} * cell.column;
    const std::int64_t sheetTop = std::int64_t{cellHeight} * cell.row;
    if (sheetLeft + cellWidth > sheet.Width() || sheetTop + cellHeight > sheet.Height()) {
        return;  // the cell lies outside the sheet
    }
    const double c = cell.axisCos;
    const double s = cell.axisSin;
    const double left = static_cast<double>(look.anchorX) * cell.width;
    const double top = static_cast<double>(look.anchorY) * cell.height;
    // The box around the turned cell: its corners' offsets from the anchor.
    double minX = 0.0;
    double maxX = 0.0;
    double minY = 0.0;
    double maxY = 0.0;
    // Bit 0 of k picks the left or right edge, bit 1 the top or bottom. Corner 0 seeds the bounds
    // instead of the zeros above, since the anchor may lie outside the cell and must not stretch
    // the box.
    for (int k = 0; k < 4; ++k) {
        const double u = (k & 1) != 0 ? cell.width - left : -left;
        const double v = (k & 2) != 0 ? cell.height - top : -top;
        const double dx = u * c - v * s;
        const double dy = u * s + v * c;
        minX = k == 0 ? dx : std::fmin(minX, dx);
        maxX = k == 0 ? dx : std::fmax(maxX, dx);
        minY = k == 0 ? dy : std::fmin(minY, dy);
        maxY = k == 0 ? dy : std::fmax(maxY, dy);
    }
    std::int32_t x0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y0 = 0;
    std::int32_t y1 = 0;
    if (!ClipPixelSpan(cell.x + minX, cell.x + maxX, rows.Width(), x0, x1) ||
        !ClipPixelSpan(cell.y + minY, cell.y + maxY, rows.Height(), y0, y1)) {
        return;
    }
    const bool premultiplied = mode == BlendMode::Premultiplied;
    // A 16-pixel cell drawn 32 wide gives 0.5, so two neighbouring target pixels read the same
    // sheet column.
    const double columnsPerPixel = static_cast<double>(cellWidth) / cell.width;
    const double rowsPerPixel = static_cast<double>(cellHeight) / cell.height;
    const std::uint32_t g = color.alpha;
    for (std::int32_t py = y0; py <= y1; ++py) {
        const double dy = (static_cast<double>(py) + 0.5) - cell.y;
        for (std::int32_t px = x0; px <= x1; ++px) {
            const double dx = (static_cast<double>(px) + 0.5) - cell.x;
            // The inverse of the corners' rotation above, which holds only while (c, s) has length
            // 1.
            const double u = dx * c + dy * s;
            const double v = dy * c - dx * s;
            // Floor, not a cast: -0.3 must become -1 and be rejected, where truncation would give
            // 0 and draw an extra fringe. The range test comes before the integer casts and also
            // rejects NaN.
            const double tu = std::floor((u + left) * columnsPerPixel);
            const double tv = std::floor((v + top) * rowsPerPixel);
            if (!(tu >= 0.0 && tu < static_cast<double>(cellWidth) && tv >= 0.0 &&
                  tv < static_cast<double>(cellHeight))) {
                continue;
            }
            const auto sx = static_cast<std::int32_t>(sheetLeft + static_cast<std::int64_t>(tu));
            const auto sy = static_cast<std::int32_t>(sheetTop + static_cast<std::int64_t>(tv));
            std::uint32_t alpha = g;
            if (mask != nullptr) {
                const PackedColor m = mask->Pixels()[static_cast<std::size_t>(sy) *
                                                         static_cast<std::size_t>(mask->Width()) +
                                                     static_cast<std::size_t>(sx)];
                // Under Premultiplied the mask's red is graded transparency: red 55 with g 128
                // gives 200 * 128 / 255 = 100. Under the other modes a mask pixel is either 0 and
                // drawn, or skipped.
                if (premultiplied) {
                    alpha = (255u - RedOf(m)) * g / 255u;
                } else if (m != 0) {
                    continue;
                }
            }
            const PackedColor t = sheet.Pixels()[static_cast<std::size_t>(sy) *
                                                     static_cast<std::size_t>(sheet.Width()) +
                                                 static_cast<std::size_t>(sx)];
            std::uint32_t r = RedOf(t);
            std::uint32_t gr = GreenOf(t);
            std::uint32_t b = BlueOf(t);
            if (look.tint) {
                r = r * color.red / 255u;
                gr = gr * color.green / 255u;
                b = b * color.blue / 255u;
            }
            // The components are scaled by g alone, not by the mask, so the sheet's colours must
            // already be multiplied by the mask's coverage.
            if (premultiplied) {
                r = r * g / 255u;
                gr = gr * g / 255u;
                b = b * g / 255u;
            }
            PlotInside(rows, px, py,
                       RgbaColor{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(gr),
                                 static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(alpha)},
                       mode);
        }
    }
}

}  // namespace nimbrel::detail
