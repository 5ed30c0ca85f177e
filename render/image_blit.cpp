#include <cstdint>

#include <nimbrel/engine/image_class.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/pixel_buffer.h>

namespace nimbrel {

namespace {

// Both Blits: Target is Surface or PixelBuffer.
template <class Target>
void BlitCell(const ImageClass& image, Target& target, std::int32_t x, std::int32_t y,
              std::int32_t column, std::int32_t row, bool useMask) {
    if (!image.IsLoaded()) {
        return;
    }
    // A cell whose corner has no 32-bit coordinate lies wholly outside the sheet.
    const std::int32_t cellWidth = image.CellWidth();
    const std::int32_t cellHeight = image.CellHeight();
    // The product of two 32-bit values always fits in 64 bits. A negative column gives a negative
    // corner, which passes the range test and is left to BlockTransfer's clipping.
    const std::int64_t sourceX = std::int64_t{cellWidth} * column;
    const std::int64_t sourceY = std::int64_t{cellHeight} * row;
    if (sourceX < INT32_MIN || sourceX > INT32_MAX || sourceY < INT32_MIN || sourceY > INT32_MAX) {
        return;
    }
    const auto sx = static_cast<std::int32_t>(sourceX);
    const auto sy = static_cast<std::int32_t>(sourceY);
    if (useMask && image.HasMask()) {
        // Opaque parts of the sprite turn white, then the sprite is ANDed in: where the sheet is
        // white (transparent) the surface keeps its colour.
        target.BlockTransfer(x, y, cellWidth, cellHeight, *image.Mask(), sx, sy,
                             RasterOp::MergePaint);
        // Must come second. Take a surface pixel 0x123456: where the mask is 0 it has become
        // 0xFFFFFF, and ANDing a sprite pixel 0x0000FF leaves exactly 0x0000FF. Where mask and
        // sheet are both white, both steps keep 0x123456. In the reverse order the opaque parts
        // would end up white.
        target.BlockTransfer(x, y, cellWidth, cellHeight, *image.Sheet(), sx, sy,
                             RasterOp::SourceAnd);
    } else {
        target.BlockTransfer(x, y, cellWidth, cellHeight, *image.Sheet(), sx, sy,
                             RasterOp::SourceCopy);
    }
}

}  // namespace

void ImageClass::Blit(Surface& target, std::int32_t x, std::int32_t y, std::int32_t column,
                      std::int32_t row, bool useMask) const {
    BlitCell(*this, target, x, y, column, row, useMask);
}

void ImageClass::Blit(PixelBuffer& target, std::int32_t x, std::int32_t y, std::int32_t column,
                      std::int32_t row, bool useMask) const {
    BlitCell(*this, target, x, y, column, row, useMask);
}

}  // namespace nimbrel
