#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <nimbrel/platform/png_file.h>

namespace nimbrel {

class Surface;

// The sheets and masks of one scene: each path is decoded once, however many emitters draw it,
// and all of them together hold at most maxPixels pixels (4 bytes each), refused before a pixel
// of the file that passes it is read. The cache owns the surfaces: it must outlive every emitter
// they are attached to.
class SpriteSheetCache {
  public:
    // A sheet and its mask at the largest size: 512 MiB.
    static constexpr std::int64_t kMaxPixels = 2 * kMaxPngPixels;

    explicit SpriteSheetCache(std::int64_t maxPixels = kMaxPixels);
    ~SpriteSheetCache();
    SpriteSheetCache(const SpriteSheetCache&) = delete;
    SpriteSheetCache& operator=(const SpriteSheetCache&) = delete;

    // The picture at path, read on its first use. Throws SpriteSheetError when it cannot be
    // read or would pass the scene's total.
    Surface& Picture(const std::string& path);

    std::int64_t PixelCount() const { return pixels; }

  private:
    std::map<std::string, std::unique_ptr<Surface>> pictures;
    std::int64_t maxPixels;
    std::int64_t pixels = 0;
};

}  // namespace nimbrel
