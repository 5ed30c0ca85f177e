/*
 * Takes over the loaded surfaces and fixes the sheet's flags once, at construction.
 */
#include <nimbrel/engine/sprite_sheet.h>

#include <utility>

namespace nimbrel {

// The flags test this->sheet and this->mask because the parameters are null once moved from. A
// mask without a sheet leaves hasMask false.
SpriteSheet::SpriteSheet(OwnedSurface sheet, OwnedSurface mask, std::int32_t cellWidth,
                         std::int32_t cellHeight, std::int32_t frameCount,
                         std::int32_t directionCount)
    : sheet(std::move(sheet)),
      mask(std::move(mask)),
      cellWidth(cellWidth),
      cellHeight(cellHeight),
      frameCount(frameCount),
      directionCount(directionCount),
      hasMask(this->sheet != nullptr && this->mask != nullptr),
      loaded(this->sheet != nullptr) {}

}  // namespace nimbrel
