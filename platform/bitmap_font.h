#pragma once

#include <cstdint>

namespace nimbrel {

// The built-in fixed-width font: one glyph for each printable ASCII character (32 to 126),
// drawn at 1:1 in a cell of kCellWidth by kCellHeight pixels. Glyphs are 5 pixels wide and sit
// in columns 0 to 4 of the cell, capitals in rows 2 to 8 and descenders down to row 10, so that
// glyphs side by side keep one blank column and blank rows above and below. Any other byte is
// drawn as a hollow box.
class BitmapFont {
  public:
    static constexpr std::int32_t kCellWidth = 6;
    static constexpr std::int32_t kCellHeight = 13;

    // Whether the glyph of character is inked at (column, row) of its cell; false outside it.
    static bool IsInked(unsigned char character, std::int32_t column, std::int32_t row);
};

}  // namespace nimbrel
