#pragma once

#include <cstdint>
#include <memory>

namespace nimbrel {

class Surface;  // a drawing surface of the platform layer

// Releases a surface made by the platform layer; chosen by whoever loads a sheet, so that the
// engine itself never needs to know how surfaces are made.
using SurfaceDeleter = void (*)(Surface*);
using OwnedSurface = std::unique_ptr<Surface, SurfaceDeleter>;

// An optional sprite sheet, held by each emitter: a grid of frameCount columns (stages of life)
// by directionCount rows (headings over a full turn) of cellWidth by cellHeight pixel cells, and
// an optional mask laid out cell for cell like it (black where the sprite is opaque, white where
// it is transparent). Empty until a sheet is attached; the sheet is released once, with the
// object. Movable, not copyable. The drawing library draws its cells (render/sprite_blit.h).
class SpriteSheet {
  public:
    SpriteSheet() = default;
    // Takes ownership of a loaded sheet and its optional mask (null for none). The caller has
    // checked that the sheet is a whole number of cells.
    SpriteSheet(OwnedSurface sheet, OwnedSurface mask, std::int32_t cellWidth,
                std::int32_t cellHeight, std::int32_t frameCount, std::int32_t directionCount);

    bool IsLoaded() const { return loaded; }
    bool HasMask() const { return hasMask; }
    std::int32_t CellWidth() const { return cellWidth; }
    std::int32_t CellHeight() const { return cellHeight; }
    std::int32_t FrameCount() const { return frameCount; }
    std::int32_t DirectionCount() const { return directionCount; }
    // The sheet's pixels and its mask; null when not loaded, or without a mask.
    const Surface* Image() const { return sheet.get(); }
    const Surface* Mask() const { return mask.get(); }

  private:
    OwnedSurface sheet{nullptr, nullptr};
    OwnedSurface mask{nullptr, nullptr};
    std::int32_t cellWidth = 0;
    std::int32_t cellHeight = 0;
    std::int32_t frameCount = 0;
    std::int32_t directionCount = 0;
    bool hasMask = false;
    bool loaded = false;
};

// The name of the sheet's holder when it was the emitter's base class.
using ImageClass = SpriteSheet;

}  // namespace nimbrel
