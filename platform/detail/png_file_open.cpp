/*
 * Opens the path as a RegularFile, then passes its descriptor to a stdio stream that the caller
 * owns.
 */
#include <nimbrel/platform/detail/png_file_open.h>

#include <nimbrel/platform/png_file.h>
#include <nimbrel/platform/regular_file.h>

namespace nimbrel {

PngFileHandle OpenPngFile(const std::string& path) {
    RegularFile opened(path);
    if (!opened.IsOpen()) {
        throw PngError(path, "cannot open: " + opened.Failure());
    }
    PngFileHandle file(fdopen(opened.Descriptor(), "rb"), &std::fclose);
    if (!file) {
        throw PngError(path, "cannot open: out of memory");
    }
    // The stream's fclose now closes the descriptor; released any earlier, it would leak when
    // fdopen fails.
    opened.Release();
    return file;
}

}  // namespace nimbrel
