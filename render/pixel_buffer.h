#pragma once

#include <cstddef>
#include <cstdint>

#include <nimbrel/platform/surface.h>

namespace nimbrel {

// How a pixel of a PixelBuffer is laid out. Every format has 4 bytes a pixel, read and written
// as one 32-bit word in the machine's own byte order, as SDL's packed formats of the same names
// are; the name lists the components from the most significant byte to the least:
//   RGBA8888  0xRRGGBBAA
//   BGRA8888  0xBBGGRRAA
//   ARGB8888  0xAARRGGBB   (on a little-endian machine the bytes B, G, R, A in memory)
//   RGB888    0x??RRGGBB   (the top byte is padding: read as nothing, never written)
// Drawing gives a pixel alpha 255. Reading a pixel ignores its alpha.
enum class PixelFormat : std::uint8_t {
    RGBA8888,
    BGRA8888,
    ARGB8888,
    RGB888,
};

// A view of pixels that the caller owns (a game's frame, a locked texture), for drawing into
// directly: width by height pixels, row y starting pitch bytes after row y - 1. The buffer is
// neither copied nor freed, and must outlive every use of the view. Pixels are read and written
// with memcpy, so the buffer needs no alignment.
//
// Drawing into it gives the same colours as drawing into a Surface of the same size and
// contents: GetPixel, SetPixel and BlockTransfer behave as Surface's do, clipped alike.
class PixelBuffer {
  public:
    static constexpr std::int32_t kBytesPerPixel = 4;

    // Throws std::invalid_argument, touching nothing, for null pixels, a width or height of 0
    // or less, a pitch smaller than width * 4, a size in bytes smaller than
    // (height - 1) * pitch + width * 4, or a format outside PixelFormat.
    PixelBuffer(void* pixels, std::size_t sizeBytes, std::int32_t width, std::int32_t height,
                std::int32_t pitchBytes, PixelFormat format);

    std::int32_t Width() const { return width; }
    std::int32_t Height() const { return height; }
    std::int32_t Pitch() const { return pitch; }
    PixelFormat Format() const { return format; }
    // The first byte of row y (0 to Height() - 1), for drawing loops that walk rows directly.
    std::uint8_t* RowBytes(std::int32_t y) const { return At(0, y); }

    // The colour at (x, y) packed as Surface packs it; kInvalidColor outside the buffer.
    PackedColor GetPixel(std::int32_t x, std::int32_t y) const;
    // Stores the colour's 24 colour bits with alpha (255 unless given; RGB888 has none to store);
    // no effect outside the buffer.
    void SetPixel(std::int32_t x, std::int32_t y, PackedColor color, std::uint8_t alpha = 255);
    // As Surface::BlockTransfer, from a surface (a sprite sheet) into this buffer.
    void BlockTransfer(std::int32_t x, std::int32_t y, std::int32_t blockWidth,
                       std::int32_t blockHeight, const Surface& source, std::int32_t sourceX,
                       std::int32_t sourceY, RasterOp op);

  private:
    std::uint8_t* At(std::int32_t x, std::int32_t y) const {
        return bytes + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch) +
               static_cast<std::size_t>(x) * kBytesPerPixel;
    }

    std::uint8_t* bytes;
    std::int32_t width;
    std::int32_t height;
    std::int32_t pitch;
    PixelFormat format;
};

}  // namespace nimbrel
