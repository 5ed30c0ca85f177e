#pragma once

#include <cstddef>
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

// What a sheet may be: a file beyond these is refused before its pixels are read. At the limits
// a sheet costs its own pixels (4 bytes each, 256 MiB at most) and, while it is read, one row of
// 4 bytes per pixel, libpng's row buffers (at most 16 bytes per pixel of a row) and chunks of at
// most kMaxPngChunkBytes; a file that fails costs no more than the rows and the chunks, since the
// pixels are allocated only once the whole file has been found sound.
inline constexpr std::int64_t kMaxPngWidth = 1000000;
inline constexpr std::int64_t kMaxPngHeight = 1000000;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// The fuzzers' limit, so that the largest sheet and its rows fit their 256 MB allocation limit.
inline constexpr std::int64_t kMaxPngPixels = std::int64_t{1} << 24;
#else
inline constexpr std::int64_t kMaxPngPixels = std::int64_t{1} << 26;  // 8192 by 8192 fits
#endif
inline constexpr std::size_t kMaxPngChunkBytes = std::size_t{1} << 20;

// Reads any PNG (grey, palette, RGB, with or without alpha, 1 to 16 bits, interlaced or not) as
// 8-bit colours, with the values the file stores: no gamma or colour-space conversion (gAMA,
// cHRM, sRGB and iCCP are ignored, as are text and all other ancillary chunks but tRNS). A
// 16-bit value v becomes v * 255 / 65535 rounded to the nearest integer. A pixel with alpha a
// (8-bit, scaled as above) is composited onto white, the colour a sprite sheet shows where it is
// transparent: c becomes (c * a + 255 * (255 - a)) / 255 rounded to the nearest integer.
//
// Throws PngError naming the file and the reason when the file cannot be opened or read, is a
// directory, is not a PNG, is damaged or truncated (libpng's warnings about broken data are
// errors too), or lies beyond the limits above. The file is read twice, so it must be seekable.
// maxPixels lowers the pixel limit (a scene's sheets share one budget): a larger image is refused
// with the same error before its pixels are read.
Surface ReadPng(const std::string& path, std::int64_t maxPixels = kMaxPngPixels);

// The same from the size bytes at data; name stands for the file in errors.
Surface ReadPng(const std::uint8_t* data, std::size_t size, const std::string& name,
                std::int64_t maxPixels = kMaxPngPixels);

// Writes the whole surface as an 8-bit RGB PNG, replacing the file. Throws PngError when the
// surface is empty or the file cannot be written. A regular file (or a new one) is written
// beside its place, as PATH.part-PID-N, and renamed over it: a write that fails part way (a full
// disk) leaves the old file as it was and removes the part. Anything else (a device such as
// /dev/full, a FIFO, a symbolic link) is written through, as fopen would, and never removed.
void WritePng(const Surface& surface, const std::string& path);

// Writes the width by height rectangle with its top-left corner at (left, top). The rectangle
// must be non-empty and lie inside the surface; otherwise PngError, and no file is written.
void WritePng(const Surface& surface, const std::string& path, std::int32_t left, std::int32_t top,
              std::int32_t width, std::int32_t height);

}  // namespace nimbrel
