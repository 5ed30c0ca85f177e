#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace nimbrel {

using PngFileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Opens a sheet for reading, whichever decoder reads it. Throws PngError naming the file when it
// cannot be opened or is a directory (which fopen opens on some systems).
PngFileHandle OpenPngFile(const std::string& path);

}  // namespace nimbrel
