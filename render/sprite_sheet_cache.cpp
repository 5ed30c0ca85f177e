/*
 * Decodes each picture path once, keeps the surface for later calls and charges its pixels against
 * one shared budget.
 */
#include <nimbrel/render/sprite_sheet_cache.h>

#include <nimbrel/platform/surface.h>
#include <nimbrel/render/sprite_sheet_loader.h>

namespace nimbrel {

SpriteSheetCache::SpriteSheetCache(std::int64_t maxPixels) : maxPixels(maxPixels) {}

// Defined here because destroying the map's surfaces needs the complete Surface type, which the
// header only declares.
SpriteSheetCache::~SpriteSheetCache() = default;

Surface& SpriteSheetCache::Picture(const std::string& path) {
    const auto found = pictures.find(path);
    if (found != pictures.end()) {
        return *found->second;
    }
    const std::int64_t left = maxPixels - pixels;
    std::unique_ptr<Surface> picture;
    try {
        picture = std::make_unique<Surface>(ReadPng(path, left));
    } catch (const PngError& error) {
        // Only when the remaining budget is below the general PNG limit can it be the cause; rfind
        // from position 0 tests for the prefix.
        if (left < kMaxPngPixels && error.Reason().rfind("image of ", 0) == 0) {
            throw SpriteSheetError(path, error.Reason() + ": the scene's sheets hold " +
                                             std::to_string(pixels) + " pixels of their " +
                                             std::to_string(maxPixels));
        }
        throw SpriteSheetError(path, error.Reason());
    }
    // Counted only after a successful read, so a failed file uses up no budget.
    pixels += static_cast<std::int64_t>(picture->Width()) * picture->Height();
    return *pictures.emplace(path, std::move(picture)).first->second;
}

}  // namespace nimbrel
