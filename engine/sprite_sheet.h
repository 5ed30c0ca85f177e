#pragma once

#include <cstdint>
#include <memory>

#include <nimbrel/engine/blend_mode.h>

namespace nimbrel {

class PixelBuffer;  // the caller's pixels, of the drawing library
class Surface;      // a drawing surface of the platform layer

// Releases a surface made by the platform layer; chosen by whoever loads a sheet, so that the
// engine itself never needs to know how surfaces are made.
using SurfaceDeleter = void (*)(Surface*);
using OwnedSurface = std::unique_ptr<Surface, SurfaceDeleter>;

// The emitter's base: an optional sprite sheet, a grid of frameCount columns (stages of life) by
// directionCount rows (headings over a full turn) of cellWidth by cellHeight pixel cells, and an
// optional mask laid out cell for cell like it (black where the sprite is opaque, white where it
// is transparent). Empty until a sheet is attached; the sheet is released once, with the object.
class ImageClass {
  public:
    ImageClass(const ImageClass&) = delete;
    ImageClass& operator=(const ImageClass&) = delete;

    // Copies the cell (column, row) onto target with its top-left corner at (x, y): through the
    // mask when useMask is set and a mask is loaded, as a plain copy otherwise. Cells outside the
    // sheet and pixels outside target are clipped. Defined by the drawing library.
    void Blit(Surface& target, std::int32_t x, std::int32_t y, std::int32_t column,
              std::int32_t row, bool useMask) const;
    void Blit(PixelBuffer& target, std::int32_t x, std::int32_t y, std::int32_t column,
              std::int32_t row, bool useMask) const;

    // Combines the cell (column, row) into target with its top-left corner at (x, y), pixel by
    // pixel through mode (blend_mode.h) with the given alpha. With useMask and a loaded mask,
    // only the pixels whose mask pixel is black take part; otherwise every pixel of the cell.
    // Pixels outside the sheet or target are left out. Defined by the drawing library.
    void BlendCell(Surface& target, std::int32_t x, std::int32_t y, std::int32_t column,
                   std::int32_t row, bool useMask, BlendMode mode, std::uint8_t alpha) const;
    void BlendCell(PixelBuffer& target, std::int32_t x, std::int32_t y, std::int32_t column,
                   std::int32_t row, bool useMask, BlendMode mode, std::uint8_t alpha) const;

    // Takes ownership of a loaded sheet and its optional mask (null for none), releasing any sheet
    // held before. The caller has checked that the sheet is a whole number of cells.
    void AttachSheet(OwnedSurface sheet, OwnedSurface mask, std::int32_t cellWidth,
                     std::int32_t cellHeight, std::int32_t frameCount, std::int32_t directionCount);

    bool IsLoaded() const { return loaded; }
    bool HasMask() const { return hasMask; }
    std::int32_t CellWidth() const { return cellWidth; }
    std::int32_t CellHeight() const { return cellHeight; }
    std::int32_t FrameCount() const { return frameCount; }
    std::int32_t DirectionCount() const { return directionCount; }
    const Surface* Sheet() const { return sheet.get(); }
    const Surface* Mask() const { return mask.get(); }

  protected:
    ImageClass() = default;
    ~ImageClass() = default;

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

}  // namespace nimbrel
