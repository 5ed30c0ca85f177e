#include <nimbrel/platform/detail/png_file_open.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <nimbrel/platform/png_file.h>

namespace nimbrel {

PngFileHandle OpenPngFile(const std::string& path) {
    PngFileHandle file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        throw PngError(path, std::string("cannot open: ") + std::strerror(errno));
    }
    struct stat status {};
    if (fstat(fileno(file.get()), &status) == 0 && S_ISDIR(status.st_mode)) {
        throw PngError(path, "is a directory, not a PNG file");
    }
    return file;
}

}  // namespace nimbrel
