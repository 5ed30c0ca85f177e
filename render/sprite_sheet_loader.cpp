#include <nimbrel/render/sprite_sheet_loader.h>

#include <memory>
#include <utility>

#include <nimbrel/platform/png_file.h>
#include <nimbrel/platform/surface.h>

namespace nimbrel {

namespace {

void DeleteSurface(Surface* surface) {
    delete surface;
}

OwnedSurface ReadSheetFile(const std::string& path) {
    try {
        return OwnedSurface(new Surface(ReadPng(path)), &DeleteSurface);
    } catch (const PngError& error) {
        throw SpriteSheetError(path, error.Reason());
    }
}

std::string SizeText(const Surface& surface) {
    return std::to_string(surface.Width()) + " by " + std::to_string(surface.Height());
}

}  // namespace

SpriteSheetError::SpriteSheetError(const std::string& path, const std::string& reason)
    : std::runtime_error(path + ": " + reason), path(path) {}

SpriteSheet LoadSpriteSheet(const std::string& sheetPath, const std::string& maskPath,
                            std::int32_t cellWidth, std::int32_t cellHeight) {
    if (cellWidth <= 0 || cellHeight <= 0) {
        throw SpriteSheetError(sheetPath, "cell size " + std::to_string(cellWidth) + " by " +
                                              std::to_string(cellHeight) + " is not positive");
    }
    OwnedSurface sheet = ReadSheetFile(sheetPath);
    if (sheet->Width() % cellWidth != 0 || sheet->Height() % cellHeight != 0) {
        throw SpriteSheetError(sheetPath, "a sheet of " + SizeText(*sheet) +
                                              " pixels is not a whole number of " +
                                              std::to_string(cellWidth) + " by " +
                                              std::to_string(cellHeight) + " cells");
    }
    OwnedSurface mask(nullptr, &DeleteSurface);
    if (!maskPath.empty()) {
        mask = ReadSheetFile(maskPath);
        if (mask->Width() != sheet->Width() || mask->Height() != sheet->Height()) {
            throw SpriteSheetError(maskPath, "the mask is " + SizeText(*mask) +
                                                 " pixels but the sheet " + sheetPath + " is " +
                                                 SizeText(*sheet));
        }
    }
    const std::int32_t frameCount = sheet->Width() / cellWidth;
    const std::int32_t directionCount = sheet->Height() / cellHeight;
    return SpriteSheet(std::move(sheet), std::move(mask), cellWidth, cellHeight, frameCount,
                       directionCount);
}

}  // namespace nimbrel
