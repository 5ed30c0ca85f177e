#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include <nimbrel/engine/sprite_sheet.h>

namespace nimbrel {

class SpriteSheetCache;

// A sprite sheet that could not be loaded. what() names the file and the reason.
class SpriteSheetError : public std::runtime_error {
  public:
    SpriteSheetError(const std::string& path, const std::string& reason);

    const std::string& Path() const { return path; }

  private:
    std::string path;
};

// Loads the PNG sprite sheet at sheetPath, and the mask at maskPath unless that is empty, for an
// emitter to hold: emitter.Sheet() = LoadSpriteSheet(...). The sheet is cut into cells of cellWidth
// by cellHeight pixels: one column per stage of life (frameCount = sheet width / cellWidth) and one
// row per heading (directionCount = sheet height / cellHeight), row 0 heading right and the rows
// turning counterclockwise on the screen. The mask is laid out like the sheet, black where the
// sprite is opaque and white where it is transparent; the sheet must be white wherever it is
// transparent (transparent PNG pixels read as white).
//
// Throws SpriteSheetError when a file cannot be read or is not a
// PNG, when the sheet is not a whole number of cells, when the mask's size differs from the
// sheet's, or when a cell size is not positive.
//
// Loading does not switch sprite drawing on: call emitter.SetUseImage(true) for that. Sprite
// drawing needs a lifetime of at least 1; with lifetime 0 it draws nothing.
SpriteSheet LoadSpriteSheet(const std::string& sheetPath, const std::string& maskPath,
                            std::int32_t cellWidth, std::int32_t cellHeight);

// The same with the pictures of a scene's cache, shared with every other sheet cut from them
// and owned by the cache, which must outlive the sheet.
SpriteSheet LoadSpriteSheet(SpriteSheetCache& cache, const std::string& sheetPath,
                            const std::string& maskPath, std::int32_t cellWidth,
                            std::int32_t cellHeight);

}  // namespace nimbrel
