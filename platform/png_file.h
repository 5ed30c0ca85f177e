#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include <nimbrel/platform/surface.h>

namespace nimbrel {

// A PNG file that could not be read or written. what() names the file and the reason.
class PngError : public std::runtime_error {
  public:
    PngError(const std::string& path, const std::string& reason);

    const std::string& Path() const { return path; }
    const std::string& Reason() const { return reason; }

  private:
    std::string path;
    std::string reason;
};

// Images larger than this many pixels are refused rather than allocated (a 8192 by 8192 sheet
// fits).
inline constexpr std::int64_t kMaxPngPixels = std::int64_t{1} << 26;

// Reads any PNG (grey, palette, RGB, with or without alpha, 8 or 16 bits) as 8-bit colours.
// Transparent parts are composited onto white, the colour a sprite sheet shows where it is
// transparent. Throws PngError when the file cannot be opened, is not a valid PNG, or is larger
// than kMaxPngPixels.
Surface ReadPng(const std::string& path);

// Writes the whole surface as an 8-bit RGB PNG, replacing the file. Throws PngError when the
// surface is empty or the file cannot be written; a write that fails part way may leave an
// incomplete file, but nothing is ever removed.
void WritePng(const Surface& surface, const std::string& path);

// Writes the width by height rectangle with its top-left corner at (left, top). The rectangle
// must be non-empty and lie inside the surface; otherwise PngError, and no file is written.
void WritePng(const Surface& surface, const std::string& path, std::int32_t left, std::int32_t top,
              std::int32_t width, std::int32_t height);

}  // namespace nimbrel
