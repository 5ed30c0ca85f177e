/*
 * Builds a SpriteSheet from a PNG sheet and an optional mask, either read afresh or borrowed from
 * a SpriteSheetCache. Both loads keep the same order: check the cell size, fetch the sheet, fetch
 * the mask only if the sheet divides into whole cells, then let Cut validate and assemble. The
 * deleter carried by each OwnedSurface decides ownership: one frees the surface, the other leaves
 * it to the cache.
 */
#include <nimbrel/render/sprite_sheet_loader.h>

#include <memory>
#include <utility>

#include <nimbrel/platform/png_file.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/sprite_sheet_cache.h>

namespace nimbrel {

namespace {

// Pairs with the new in ReadSheetFile. A cached picture must carry KeepSurface instead, or it
// would be freed here and again by the cache.
void DeleteSurface(Surface* surface) {
    delete surface;
}

OwnedSurface ReadSheetFile(const std::string& path) {
    try {
        return OwnedSurface(new Surface(ReadPng(path)), &DeleteSurface);
    } catch (const PngError& error) {
        // PngError does not leave this function; it is rethrown with the path, so callers handle
        // one error type that names the file.
        throw SpriteSheetError(path, error.Reason());
    }
}

std::string SizeText(const Surface& surface) {
    return std::to_string(surface.Width()) + " by " + std::to_string(surface.Height());
}

}  // namespace

SpriteSheetError::SpriteSheetError(const std::string& path, const std::string& reason)
    : std::runtime_error(path + ": " + reason), path(path) {}

namespace {

// A picture the cache owns; the sheet does not release it.
void KeepSurface(Surface*) {}

// Checks the cells and the mask's size, then cuts the sheet; the surfaces are released through
// their deleters when anything fails.
SpriteSheet Cut(OwnedSurface sheet, OwnedSurface mask, const std::string& sheetPath,
                const std::string& maskPath, std::int32_t cellWidth, std::int32_t cellHeight) {
    // Cell sizes must already be positive, or the remainder could divide by zero. A width of 100
    // with cells of 32 leaves 4 and is refused.
    if (sheet->Width() % cellWidth != 0 || sheet->Height() % cellHeight != 0) {
        throw SpriteSheetError(sheetPath, "a sheet of " + SizeText(*sheet) +
                                              " pixels is not a whole number of " +
                                              std::to_string(cellWidth) + " by " +
                                              std::to_string(cellHeight) + " cells");
    }
    if (mask && (mask->Width() != sheet->Width() || mask->Height() != sheet->Height())) {
        throw SpriteSheetError(maskPath, "the mask is " + SizeText(*mask) +
                                             " pixels but the sheet " + sheetPath + " is " +
                                             SizeText(*sheet));
    }
    // Taken before the call below, since sheet may be empty once it has been moved from. A sheet
    // of 128 by 96 pixels in cells of 32 by 32 gives 4 frames and 3 directions.
    const std::int32_t frameCount = sheet->Width() / cellWidth;
    const std::int32_t directionCount = sheet->Height() / cellHeight;
    return SpriteSheet(std::move(sheet), std::move(mask), cellWidth, cellHeight, frameCount,
                       directionCount);
}

// Both loaders call this first, before reading a file and before dividing by the cell size.
void CheckCellSize(const std::string& sheetPath, std::int32_t cellWidth, std::int32_t cellHeight) {
    if (cellWidth <= 0 || cellHeight <= 0) {
        throw SpriteSheetError(sheetPath, "cell size " + std::to_string(cellWidth) + " by " +
                                              std::to_string(cellHeight) + " is not positive");
    }
}

}  // namespace

SpriteSheet LoadSpriteSheet(const std::string& sheetPath, const std::string& maskPath,
                            std::int32_t cellWidth, std::int32_t cellHeight) {
    CheckCellSize(sheetPath, cellWidth, cellHeight);
    OwnedSurface sheet = ReadSheetFile(sheetPath);
    // Stays null without a mask path, which Cut accepts, and also when the sheet does not divide
    // evenly, in which case Cut throws.
    OwnedSurface mask(nullptr, &DeleteSurface);
    // A sheet that is not a whole number of cells is refused before the mask is read.
    if (sheet->Width() % cellWidth == 0 && sheet->Height() % cellHeight == 0 && !maskPath.empty()) {
        mask = ReadSheetFile(maskPath);
    }
    return Cut(std::move(sheet), std::move(mask), sheetPath, maskPath, cellWidth, cellHeight);
}

SpriteSheet LoadSpriteSheet(SpriteSheetCache& cache, const std::string& sheetPath,
                            const std::string& maskPath, std::int32_t cellWidth,
                            std::int32_t cellHeight) {
    CheckCellSize(sheetPath, cellWidth, cellHeight);
    // Borrowed, not copied: if Cut throws, the picture stays in the cache and still counts towards
    // its total.
    OwnedSurface sheet(&cache.Picture(sheetPath), &KeepSurface);
    OwnedSurface mask(nullptr, &KeepSurface);
    if (sheet->Width() % cellWidth == 0 && sheet->Height() % cellHeight == 0 && !maskPath.empty()) {
        mask = OwnedSurface(&cache.Picture(maskPath), &KeepSurface);
    }
    return Cut(std::move(sheet), std::move(mask), sheetPath, maskPath, cellWidth, cellHeight);
}

}  // namespace nimbrel
