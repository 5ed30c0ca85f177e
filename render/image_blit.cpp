#include <cstdint>

#include <nimbrel/engine/image_class.h>
#include <nimbrel/platform/surface.h>

namespace nimbrel {

void ImageClass::Blit(Surface& target, std::int32_t x, std::int32_t y, std::int32_t column,
                      std::int32_t row, bool useMask) const {
    if (!loaded) {
        return;
    }
    // A cell whose corner has no 32-bit coordinate lies wholly outside the sheet.
    const std::int64_t sourceX = std::int64_t{cellWidth} * column;
    const std::int64_t sourceY = std::int64_t{cellHeight} * row;
    if (sourceX < INT32_MIN || sourceX > INT32_MAX || sourceY < INT32_MIN || sourceY > INT32_MAX) {
        return;
    }
    const auto sx = static_cast<std::int32_t>(sourceX);
    const auto sy = static_cast<std::int32_t>(sourceY);
    if (useMask && hasMask) {
        // Opaque parts of the sprite turn white, then the sprite is ANDed in: where the sheet is
        // white (transparent) the surface keeps its colour.
        target.BlockTransfer(x, y, cellWidth, cellHeight, *mask, sx, sy, RasterOp::MergePaint);
        target.BlockTransfer(x, y, cellWidth, cellHeight, *sheet, sx, sy, RasterOp::SourceAnd);
    } else {
        target.BlockTransfer(x, y, cellWidth, cellHeight, *sheet, sx, sy, RasterOp::SourceCopy);
    }
}

}  // namespace nimbrel
