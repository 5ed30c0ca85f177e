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

// How BlockTransfer combines a source pixel s with the destination pixel d.
enum class RasterOp {
    SourceCopy,  // d = s
    MergePaint,  // d = (NOT s) OR d
    SourceAnd,   // d = s AND d
};

// An off-screen 32-bit pixel surface that owns its pixels, black when made. Every operation
// clips against the surface (and, for block transfers, against the source too).
class Surface {
public:
    Surface(std::int32_t width, std::int32_t height);

    std::int32_t Width() const;
    std::int32_t Height() const;

    // kInvalidColor outside the surface.
    PackedColor GetPixel(std::int32_t x, std::int32_t y) const;
    void SetPixel(std::int32_t x, std::int32_t y, PackedColor color);
    // Fills [left, right) x [top, bottom).
    void FillRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                  PackedColor color);
    // Copies the width by height block at (sourceX, sourceY) of source to (x, y) of this surface.
    void BlockTransfer(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                       const Surface& source, std::int32_t sourceX, std::int32_t sourceY,
                       RasterOp op);
    // Draws text with its top-left corner at (x, y) in the built-in fixed-width font: black
    // glyphs on an opaque white background.
    void DrawText(std::int32_t x, std::int32_t y, std::string_view text);

    // Row-major pixels, Width() * Height() of them.
    const PackedColor* Pixels() const;
};

}  // namespace nimbrel
