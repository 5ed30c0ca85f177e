#include <nimbrel/engine/image_class.h>

#include <utility>

namespace nimbrel {

void ImageClass::AttachSheet(OwnedSurface newSheet, OwnedSurface newMask, std::int32_t newCellWidth,
                             std::int32_t newCellHeight, std::int32_t newFrameCount,
                             std::int32_t newDirectionCount) {
    sheet = std::move(newSheet);
    mask = std::move(newMask);
    cellWidth = newCellWidth;
    cellHeight = newCellHeight;
    frameCount = newFrameCount;
    directionCount = newDirectionCount;
    loaded = sheet != nullptr;
    hasMask = loaded && mask != nullptr;
}

}  // namespace nimbrel
