/*
 * Checks the in-memory Surface: pixel access, fills, block transfers and text, with much of the
 * weight on clipping at the edges and at the ends of the 32-bit range. The larger tests run one
 * operation on a fresh surface and then compare each pixel with a plain rule worked out in the
 * test, so pixels that should have stayed as they were are checked too. Text is checked in two
 * steps: InkOf captures single characters, whose shapes are tested first, and ExpectText then uses
 * them as the reference for position and clipping.
 */
#include <nimbrel/platform/surface.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nimbrel/platform/bitmap_font.h>

namespace nimbrel {
namespace {

// A surface whose every pixel differs from its neighbours, so any misplaced pixel shows.
Surface Patterned(std::int32_t width, std::int32_t height, std::uint8_t salt) {
    // The salt tells two surfaces of the same pattern apart. Pixel (2, 1) is (33, 17, 22) with
    // salt 1 and (82, 66, 11) with salt 50, where blue has wrapped from 267.
    Surface surface(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            surface.SetPixel(x, y,
                             PackColor(static_cast<std::uint8_t>(x * 16 + salt),
                                       static_cast<std::uint8_t>(y * 16 + salt),
                                       static_cast<std::uint8_t>(x * 7 + y * 3 + salt * 5)));
        }
    }
    return surface;
}

// A copy in row order, so later drawing does not change it. It relies on the rows lying one after
// another without padding.
std::vector<PackedColor> Snapshot(const Surface& surface) {
    return {surface.Pixels(), surface.Pixels() + surface.Width() * surface.Height()};
}

TEST(SurfaceTest, FreshSurfaceIsBlackAndReadsInvalidOutside) {
    Surface surface(5, 3);
    EXPECT_EQ(surface.Width(), 5);
    EXPECT_EQ(surface.Height(), 3);
    for (PackedColor pixel : Snapshot(surface)) {
        ASSERT_EQ(pixel, PackColor(0, 0, 0));
    }
    // One step past each edge, then the ends of the range, where an index worked out before the
    // bounds check would overflow.
    const std::int32_t outside[][2] = {{-1, 0}, {5, 0},         {0, -1},        {0, 3},
                                       {5, 3},  {INT32_MIN, 0}, {0, INT32_MAX}, {INT32_MAX, 1}};
    for (const auto& point : outside) {
        EXPECT_EQ(surface.GetPixel(point[0], point[1]), kInvalidColor)
            << "at (" << point[0] << ", " << point[1] << ")";
    }
}

TEST(SurfaceTest, NegativeSizeIsRejectedAndEmptySurfaceIsHarmless) {
    EXPECT_THROW(Surface(-1, 4), std::invalid_argument);
    EXPECT_THROW(Surface(4, -1), std::invalid_argument);
    Surface empty(0, 0);
    // There is no pixel to store into, so each of these calls must return without touching memory.
    empty.SetPixel(0, 0, PackColor(1, 2, 3));
    empty.FillRect(-5, -5, 5, 5, PackColor(1, 2, 3));
    empty.DrawText(0, 0, "text");
    empty.BlockTransfer(0, 0, 4, 4, Patterned(4, 4, 1), 0, 0, RasterOp::SourceCopy);
    EXPECT_EQ(empty.GetPixel(0, 0), kInvalidColor);
}

TEST(SurfaceTest, SetPixelStoresColourBitsAndClips) {
    Surface surface(4, 4);
    surface.SetPixel(2, 1, PackColor(10, 20, 30));
    surface.SetPixel(3, 3, 0xAB112233u);  // the top byte is not colour
    EXPECT_EQ(surface.GetPixel(2, 1), PackColor(10, 20, 30));
    EXPECT_EQ(surface.GetPixel(3, 3), 0x00112233u);
    // The whole surface is compared because an unclipped write can land on a valid pixel: (4, 0)
    // has index 4, which is also (0, 1).
    const std::vector<PackedColor> before = Snapshot(surface);
    for (const auto& point : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 4}, {INT32_MIN, INT32_MAX}}) {
        surface.SetPixel(point.first, point.second, PackColor(255, 255, 255));
    }
    EXPECT_EQ(Snapshot(surface), before);
}

TEST(SurfaceTest, FillRectExcludesRightAndBottomEdgesAndClips) {
    struct Case {
        std::int32_t left, top, right, bottom;
    };
    // Besides rectangles inside and across the edges there are an empty one (3 to 3), a reversed
    // one (4 to 2), two wholly outside, and one whose width of 2^32 - 1 does not fit in 32 bits.
    const Case cases[] = {
        {1, 1, 3, 4},     {-2, -3, 2, 2}, {4, 5, 9, 9},
        {0, 0, 6, 6},     {3, 3, 3, 5},   {4, 1, 2, 5},
        {-9, -9, -1, -1}, {6, 0, 9, 6},   {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
    };
    // Red is 9 here but 3, 19, 35 and so on in the pattern, so a filled pixel cannot be mistaken
    // for an original one.
    const PackedColor fill = PackColor(9, 8, 7);
    for (const Case& c : cases) {
        Surface surface = Patterned(6, 6, 3);
        const Surface original = Patterned(6, 6, 3);
        surface.FillRect(c.left, c.top, c.right, c.bottom, fill);
        for (std::int32_t y = 0; y < 6; ++y) {
            for (std::int32_t x = 0; x < 6; ++x) {
                // Left and top belong to the rectangle, right and bottom do not. No x satisfies
                // both conditions of a reversed or empty rectangle, so nothing is expected to
                // change.
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                ASSERT_EQ(surface.GetPixel(x, y), inside ? fill : original.GetPixel(x, y))
                    << "rect [" << c.left << ", " << c.right << ") x [" << c.top << ", " << c.bottom
                    << ") at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(SurfaceTest, RasterOperationsCombineColourBits) {
    struct Case {
        RasterOp op;
        PackedColor source, destination, expected;
    };
    // MergePaint is (~source | destination) and SourceAnd is (source & destination), both kept to
    // the 24 colour bits: an inverted black source must give 0x00FFFFFF, without the top byte. One
    // after the other they draw a shape: the black part of a mask whitens the target, and the
    // sheet's colours then replace that white, while white in both keeps the background.
    const Case cases[] = {
        {RasterOp::SourceCopy, 0x00123456u, 0x00ABCDEFu, 0x00123456u},
        {RasterOp::MergePaint, 0x00000000u, 0x00123456u, 0x00FFFFFFu},  // black mask: white
        {RasterOp::MergePaint, 0x00FFFFFFu, 0x00123456u, 0x00123456u},  // white mask: kept
        {RasterOp::MergePaint, 0x000F0F0Fu, 0x00300000u, 0x00F0F0F0u | 0x00300000u},
        {RasterOp::SourceAnd, 0x00FFFFFFu, 0x00123456u, 0x00123456u},  // white sheet: kept
        {RasterOp::SourceAnd, 0x0000FF0Fu, 0x00FFFFFFu, 0x0000FF0Fu},
        {RasterOp::SourceAnd, 0x00F0F0F0u, 0x003C3C3Cu, 0x00303030u},
    };
    for (const Case& c : cases) {
        Surface source(1, 1);
        Surface target(1, 1);
        source.SetPixel(0, 0, c.source);
        target.SetPixel(0, 0, c.destination);
        target.BlockTransfer(0, 0, 1, 1, source, 0, 0, c.op);
        EXPECT_EQ(target.GetPixel(0, 0), c.expected)
            << "op " << static_cast<int>(c.op) << " source " << std::hex << c.source
            << " destination " << c.destination;
    }
}

// Only pixels inside both surfaces take part: checked against the rule pixel by pixel.
TEST(SurfaceTest, BlockTransferClipsAgainstBothSurfaces) {
    struct Case {
        std::int32_t x, y, width, height, sourceX, sourceY;
    };
    // Clipping on the left or top must also move the starting point in the source: with the block
    // at (-2, -1), target pixel (0, 0) comes from source (2, 1). A negative source corner moves
    // the target instead: from (-2, -3), source (0, 0) lands on (2, 3). Zero and negative sizes
    // copy nothing, and the last three cases overflow if corner and size are added in 32 bits.
    const Case cases[] = {
        {1, 1, 3, 2, 0, 0},
        {-2, -1, 4, 4, 0, 0},
        {4, 3, 5, 5, 0, 0},
        {0, 0, 5, 5, -2, -3},
        {0, 0, 5, 5, 3, 2},
        {2, 2, 9, 9, -1, 1},
        {0, 0, 0, 3, 0, 0},
        {0, 0, -3, 3, 0, 0},
        {0, 0, 3, 3, 4, 0},
        {INT32_MAX, 0, INT32_MAX, 5, 0, 0},
        {0, 0, INT32_MAX, INT32_MAX, INT32_MIN, 0},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
    };
    // The source is 4 by 3 and the target 6 by 5, so using the row length of one for the other
    // shows.
    const Surface source = Patterned(4, 3, 50);
    for (const Case& c : cases) {
        Surface target = Patterned(6, 5, 1);
        const Surface original = Patterned(6, 5, 1);
        target.BlockTransfer(c.x, c.y, c.width, c.height, source, c.sourceX, c.sourceY,
                             RasterOp::SourceCopy);
        for (std::int32_t y = 0; y < 5; ++y) {
            for (std::int32_t x = 0; x < 6; ++x) {
                // Offsets within the block, in 64 bits because 5 - INT32_MIN is 2147483653, more
                // than 32 bits can hold.
                const std::int64_t i = std::int64_t{x} - c.x;
                const std::int64_t j = std::int64_t{y} - c.y;
                const std::int64_t sx = c.sourceX + i;
                const std::int64_t sy = c.sourceY + j;
                const bool copied = i >= 0 && i < c.width && j >= 0 && j < c.height && sx >= 0 &&
                                    sx < 4 && sy >= 0 && sy < 3;
                const PackedColor expected = copied ? source.GetPixel(static_cast<std::int32_t>(sx),
                                                                      static_cast<std::int32_t>(sy))
                                                    : original.GetPixel(x, y);
                ASSERT_EQ(target.GetPixel(x, y), expected)
                    << "block " << c.width << "x" << c.height << " from (" << c.sourceX << ", "
                    << c.sourceY << ") to (" << c.x << ", " << c.y << "), pixel (" << x << ", " << y
                    << ")";
            }
        }
    }
}

// Overlapping copies within one surface act as if the source block were read first.
TEST(SurfaceTest, BlockTransferWithinOneSurfaceReadsBeforeWriting) {
    // A single copying order cannot serve all of these. With shift (1, 0), going left to right
    // writes (1, 1) onto (2, 1) and then reads (2, 1) for (3, 1), smearing the first column. Shift
    // (-1, -2) also pushes the top row of the block off the surface, so overlap and clipping meet.
    const std::int32_t shifts[][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {2, 1}, {-1, -2}, {1, -1}};
    for (const auto& shift : shifts) {
        Surface surface = Patterned(6, 5, 7);
        // The transfer changes its own source, so the expected pixels come from a second surface
        // with the same pattern.
        const Surface original = Patterned(6, 5, 7);
        surface.BlockTransfer(1 + shift[0], 1 + shift[1], 3, 3, surface, 1, 1,
                              RasterOp::SourceCopy);
        for (std::int32_t y = 0; y < 5; ++y) {
            for (std::int32_t x = 0; x < 6; ++x) {
                const std::int32_t i = x - 1 - shift[0];
                const std::int32_t j = y - 1 - shift[1];
                const bool copied = i >= 0 && i < 3 && j >= 0 && j < 3;
                const PackedColor expected =
                    copied ? original.GetPixel(1 + i, 1 + j) : original.GetPixel(x, y);
                ASSERT_EQ(surface.GetPixel(x, y), expected)
                    << "shift (" << shift[0] << ", " << shift[1] << "), pixel (" << x << ", " << y
                    << ")";
            }
        }
    }
}

// Renders one character into a cell-sized surface and returns its ink as a string of '#'/'.'.
std::string InkOf(unsigned char character) {
    Surface surface(BitmapFont::kCellWidth, BitmapFont::kCellHeight);
    // The string is built with a length of 1 so that byte 0 is drawn as a character and does not
    // make an empty string.
    surface.DrawText(0, 0, std::string(1, static_cast<char>(character)));
    std::string ink;
    for (PackedColor pixel : Snapshot(surface)) {
        EXPECT_TRUE(pixel == PackColor(0, 0, 0) || pixel == PackColor(255, 255, 255))
            << "character " << int{character} << " drew " << std::hex << pixel;
        // A fresh surface is black, so a '.' proves that DrawText painted the background of the
        // cell white. A cell it left alone would come back as all '#'.
        ink += pixel == PackColor(0, 0, 0) ? '#' : '.';
    }
    return ink;
}

TEST(SurfaceTest, EveryPrintableCharacterHasItsOwnGlyphOthersABox) {
    const std::string blank(BitmapFont::kCellWidth * BitmapFont::kCellHeight, '.');
    EXPECT_EQ(InkOf(' '), blank);
    std::set<std::string> glyphs;
    for (int character = 33; character <= 126; ++character) {
        const std::string ink = InkOf(static_cast<unsigned char>(character));
        EXPECT_NE(ink, blank) << "character " << character << " has no ink";
        // insert reports false in second when the set already holds the same ink, which means two
        // characters look alike.
        EXPECT_TRUE(glyphs.insert(ink).second) << "character " << character << " repeats a glyph";
        // The right column and the top and bottom rows stay blank to separate text.
        for (std::int32_t row = 0; row < BitmapFont::kCellHeight; ++row) {
            EXPECT_EQ(ink[row * BitmapFont::kCellWidth + BitmapFont::kCellWidth - 1], '.')
                << "character " << character << " touches the next cell";
        }
        EXPECT_EQ(ink.substr(0, BitmapFont::kCellWidth), blank.substr(0, BitmapFont::kCellWidth));
    }
    const std::string box = InkOf(0x01);
    EXPECT_FALSE(glyphs.count(box)) << "the box looks like a printable character";
    // These include the newline, which must draw a box and not break the line, and bytes from 0x80
    // up, which are negative where char is signed and would index in front of a glyph table.
    for (unsigned char other : {0x00, 0x0A, 0x1F, 0x7F, 0x80, 0xFF}) {
        EXPECT_EQ(InkOf(other), box) << "byte " << int{other};
    }
}

// Every pixel of surface is the text's cell pixel where a cell of text at (left, top) covers it,
// background elsewhere.
void ExpectText(const Surface& surface, std::int32_t left, std::int32_t top,
                const std::string& text, PackedColor background) {
    for (std::int32_t y = 0; y < surface.Height(); ++y) {
        for (std::int32_t x = 0; x < surface.Width(); ++x) {
            // 64 bits again, as left and top may be INT32_MIN.
            const std::int64_t dx = std::int64_t{x} - left;
            const std::int64_t dy = std::int64_t{y} - top;
            PackedColor want = background;
            if (dx >= 0 && dy >= 0 &&
                dx <
                    std::int64_t{BitmapFont::kCellWidth} * static_cast<std::int64_t>(text.size()) &&
                dy < BitmapFont::kCellHeight) {
                // The quotient picks the character and the remainder the column in its cell: if
                // cells were 6 wide, dx = 13 would be column 1 of the third character.
                const std::string ink =
                    InkOf(static_cast<unsigned char>(text[dx / BitmapFont::kCellWidth]));
                const char pixel = ink[dy * BitmapFont::kCellWidth + dx % BitmapFont::kCellWidth];
                want = pixel == '#' ? PackColor(0, 0, 0) : PackColor(255, 255, 255);
            }
            ASSERT_EQ(surface.GetPixel(x, y), want)
                << "text \"" << text << "\" at (" << left << ", " << top << "), pixel (" << x
                << ", " << y << ")";
        }
    }
}

TEST(SurfaceTest, TextDrawsOneOpaqueCellPerCharacterAndClips) {
    // Neither black nor white, so a pixel the text did not cover differs from both ink and paper.
    const PackedColor background = PackColor(0, 0, 200);
    struct Case {
        std::int32_t x, y;
        std::string text;
    };
    // In the last case the corner itself fits, but the corner plus the width of the text goes past
    // INT32_MAX and would wrap to a negative edge in 32 bits.
    const Case cases[] = {
        {3, 4, "Hi!"},          // inside
        {-4, -5, "AB"},         // over the top-left corner
        {34, 20, "xyz"},        // over the bottom-right corner
        {INT32_MAX, 0, "far"},  // far outside on every side: nothing
        {INT32_MIN, 0, "far"}, {0, INT32_MAX, "far"},
        {0, INT32_MIN, "far"}, {INT32_MAX - 3, INT32_MAX - 3, "far"},
    };
    for (const Case& c : cases) {
        Surface surface(40, 30);
        surface.FillRect(0, 0, 40, 30, background);
        surface.DrawText(c.x, c.y, c.text);
        ExpectText(surface, c.x, c.y, c.text, background);
    }
}

}  // namespace
}  // namespace nimbrel
