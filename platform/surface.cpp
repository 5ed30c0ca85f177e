/*
 * Draws into a row-major array of packed pixels: single points, solid rectangles, text, and blocks
 * combined from another surface or the same one. Each operation clips first and only then turns
 * coordinates into an index, because the index arithmetic itself checks nothing. Colours are
 * masked on the way in, while block copies rely on the source's top bytes already being 0.
 */
#include <nimbrel/platform/surface.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include <nimbrel/platform/bitmap_font.h>
#include <nimbrel/platform/detail/block_clip.h>

namespace nimbrel {

namespace {

constexpr PackedColor kColorBits = 0x00FFFFFFu;

// Returns the size so that the constructor can check it before the pixel array is allocated; a
// negative size converted to std::size_t would ask for an enormous one.
std::int32_t RequireNonNegative(std::int32_t size, const char* what) {
    if (size < 0) {
        throw std::invalid_argument(std::string("nimbrel::Surface: ") + what + " is negative (" +
                                    std::to_string(size) + ")");
    }
    return size;
}

// Combines count pixels of a row; backward walks from the right end, for overlapping blocks of
// one surface.
template <RasterOp op>
void CombineRow(PackedColor* target, const PackedColor* source, std::size_t count, bool backward) {
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t i = backward ? count - 1 - n : n;
        if constexpr (op == RasterOp::MergePaint) {
            // The complement sets the top byte, so the mask clears it again. A white source,
            // 0x00FFFFFF, becomes 0xFF000000 and leaves the target's colour alone; a black one
            // turns it white.
            target[i] = (~source[i] | target[i]) & kColorBits;
        } else {
            target[i] = source[i] & target[i];
        }
    }
}

}  // namespace

Surface::Surface(std::int32_t width, std::int32_t height)
    : width(RequireNonNegative(width, "width")),
      height(RequireNonNegative(height, "height")),
      pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u) {}

PackedColor Surface::GetPixel(std::int32_t x, std::int32_t y) const {
    return Contains(x, y) ? pixels[IndexOf(x, y)] : kInvalidColor;
}

void Surface::SetPixel(std::int32_t x, std::int32_t y, PackedColor color) {
    if (Contains(x, y)) {
        pixels[IndexOf(x, y)] = color & kColorBits;
    }
}

void Surface::FillRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                       PackedColor color) {
    const std::int32_t x0 = std::max(left, 0);
    const std::int32_t y0 = std::max(top, 0);
    const std::int32_t x1 = std::min(right, width);
    const std::int32_t y1 = std::min(bottom, height);
    // Without this return, the index below could be taken from an x0 beyond the row. An empty row
    // range needs no test, as the loop then does not run.
    if (x0 >= x1) {
        return;
    }
    for (std::int32_t y = y0; y < y1; ++y) {
        std::fill_n(&pixels[IndexOf(x0, y)], x1 - x0, color & kColorBits);
    }
}

void Surface::BlockTransfer(std::int32_t x, std::int32_t y, std::int32_t blockWidth,
                            std::int32_t blockHeight, const Surface& source, std::int32_t sourceX,
                            std::int32_t sourceY, RasterOp op) {
    // Both spans are offsets within the block, added alike to the target and the source corner,
    // which keeps the two aligned after clipping.
    const ClipSpan columns = ClipBlock(blockWidth, x, width, sourceX, source.width);
    const ClipSpan rows = ClipBlock(blockHeight, y, height, sourceY, source.height);
    if (columns.begin >= columns.end || rows.begin >= rows.end) {
        return;
    }
    // When the source is this surface, walk away from the overlap so that every pixel is read
    // before it is written, as if the source block had been copied first.
    const bool rowsBackward = &source == this && y > sourceY;
    // Column order matters only when a row is combined with itself. Moving three pixels from
    // column 0 to column 1 writes 3, 2, 1 and reads 2, 1, 0; going forward would change column 1
    // before it is read.
    const bool columnsBackward = &source == this && y == sourceY && x > sourceX;
    const std::int64_t rowCount = rows.end - rows.begin;
    const auto count = static_cast<std::size_t>(columns.end - columns.begin);
    for (std::int64_t r = 0; r < rowCount; ++r) {
        const std::int64_t j = rowsBackward ? rows.end - 1 - r : rows.begin + r;
        PackedColor* to = &pixels[IndexOf(static_cast<std::int32_t>(x + columns.begin),
                                          static_cast<std::int32_t>(y + j))];
        const PackedColor* from =
            &source.pixels[source.IndexOf(static_cast<std::int32_t>(sourceX + columns.begin),
                                          static_cast<std::int32_t>(sourceY + j))];
        switch (op) {
            case RasterOp::SourceCopy:
                // memmove copes with overlap inside a row by itself, so columnsBackward plays no
                // part here.
                std::memmove(to, from, count * sizeof(PackedColor));
                break;
            case RasterOp::MergePaint:
                CombineRow<RasterOp::MergePaint>(to, from, count, columnsBackward);
                break;
            case RasterOp::SourceAnd:
                CombineRow<RasterOp::SourceAnd>(to, from, count, columnsBackward);
                break;
        }
    }
}

void Surface::DrawText(std::int32_t x, std::int32_t y, std::string_view text) {
    constexpr PackedColor kWhite = PackColor(255, 255, 255);
    constexpr PackedColor kBlack = PackColor(0, 0, 0);
    // 64-bit cell corners: a text may start anywhere and run past either end of the int range.
    std::int64_t cellLeft = x;
    for (const char character : text) {
        if (cellLeft >= width) {
            return;  // every later cell lies further right
        }
        for (std::int32_t row = 0; row < BitmapFont::kCellHeight; ++row) {
            const std::int64_t py = static_cast<std::int64_t>(y) + row;
            for (std::int32_t column = 0; column < BitmapFont::kCellWidth; ++column) {
                const std::int64_t px = cellLeft + column;
                // Clipping each pixel lets a cell that is partly outside show the rest: with
                // cellLeft at -3, columns 0 to 2 are skipped and column 3 lands on pixel 0.
                if (px < 0 || py < 0 || px >= width || py >= height) {
                    continue;
                }
                // The cast keeps bytes above 127 from becoming negative where char is signed.
                const bool inked =
                    BitmapFont::IsInked(static_cast<unsigned char>(character), column, row);
                pixels[IndexOf(static_cast<std::int32_t>(px), static_cast<std::int32_t>(py))] =
                    inked ? kBlack : kWhite;
            }
        }
        cellLeft += BitmapFont::kCellWidth;
    }
}

}  // namespace nimbrel
