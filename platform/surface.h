#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace nimbrel {

// A colour packed as red + 256 * green + 65536 * blue; the top byte is 0 for a valid colour.
using PackedColor = std::uint32_t;
// What GetPixel answers outside the surface.
inline constexpr PackedColor kInvalidColor = 0xFFFFFFFFu;

constexpr PackedColor PackColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<PackedColor>(red) | (static_cast<PackedColor>(green) << 8) |
           (static_cast<PackedColor>(blue) << 16);
}

constexpr std::uint8_t RedOf(PackedColor color) {
    return static_cast<std::uint8_t>(color);
}
constexpr std::uint8_t GreenOf(PackedColor color) {
    return static_cast<std::uint8_t>(color >> 8);
}
constexpr std::uint8_t BlueOf(PackedColor color) {
    return static_cast<std::uint8_t>(color >> 16);
}

// How BlockTransfer combines a source pixel s with the destination pixel d. Only the 24 colour
// bits take part: the top byte of every stored pixel stays 0.
enum class RasterOp {
    SourceCopy,  // d = s
    MergePaint,  // d = (NOT s) OR d
    SourceAnd,   // d = s AND d
};

// An off-screen 32-bit pixel surface that owns its pixels, black when made. Every operation
// clips against the surface (and, for block transfers, against the source too): whatever falls
// outside is silently left out, as on a device context. Nothing allocates after construction.
class Surface {
  public:
    // Throws std::invalid_argument for a negative size; 0 by 0 is an empty surface.
    Surface(std::int32_t width, std::int32_t height);

    std::int32_t Width() const { return width; }
    std::int32_t Height() const { return height; }

    // kInvalidColor outside the surface.
    PackedColor GetPixel(std::int32_t x, std::int32_t y) const;
    // Stores the colour's 24 colour bits; no effect outside the surface.
    void SetPixel(std::int32_t x, std::int32_t y, PackedColor color);
    // Fills [left, right) x [top, bottom); nothing when right <= left or bottom <= top.
    void FillRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                  PackedColor color);
    // Combines the width by height block at (sourceX, sourceY) of source into the block at (x, y)
    // of this surface. Only pixels that lie inside both surfaces take part; a negative width or
    // height transfers nothing. source may be this surface, even with the blocks overlapping.
    void BlockTransfer(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                       const Surface& source, std::int32_t sourceX, std::int32_t sourceY,
                       RasterOp op);
    // Draws text with its top-left corner at (x, y) in the built-in fixed-width font (see
    // platform/bitmap_font.h): each character is a cell of the font's cell size, black glyph on
    // opaque white, the next cell to the right. Bytes outside printable ASCII draw a box.
    void DrawText(std::int32_t x, std::int32_t y, std::string_view text);

    // Row-major pixels, Width() * Height() of them. Whoever writes through the second form keeps
    // the top byte of every pixel 0 once done.
    const PackedColor* Pixels() const { return pixels.data(); }
    PackedColor* Pixels() { return pixels.data(); }

  private:
    bool Contains(std::int32_t x, std::int32_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height;
    }
    std::size_t IndexOf(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x);
    }

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<PackedColor> pixels;
};

}  // namespace nimbrel
