#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace nimbrel {

using PngFileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Opens a sheet for reading, whichever decoder reads it, without blocking. Throws PngError naming
// the file when it cannot be opened or is not a regular file (a directory, a FIFO, a device).
PngFileHandle OpenPngFile(const std::string& path);

}  // namespace nimbrel
