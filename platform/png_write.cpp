// Writing PNG files. The encoder is stb_image_write's, compiled here: plain integer code, so every
// build (native or WebAssembly) writes the same picture as the same bytes.
#include <nimbrel/platform/png_file.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace nimbrel {

namespace {

constexpr std::size_t kBytesPerPixel = 3;  // written as 8-bit RGB

void AppendToBuffer(void* context, void* data, int size) {
    auto* buffer = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    buffer->insert(buffer->end(), bytes, bytes + size);
}

// Writes bytes to the open file and closes it; the reason of the first failure, or empty.
std::string WriteAndClose(std::FILE* file, const std::vector<unsigned char>& bytes) {
    // A failed write shows in the stream's error flag, its reason in errno.
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool streamFailed = !written || std::fflush(file) != 0 || std::ferror(file) != 0;
    int error = errno;
    const bool closeFailed = std::fclose(file) != 0;
    if (!streamFailed) {
        error = errno;
    }
    if (streamFailed || closeFailed) {
        return error != 0 ? std::strerror(error) : "write error";
    }
    return {};
}

// A regular file, or nothing yet, is replaced whole: the picture is written beside it and
// renamed over it, so a write that fails (a full disk) leaves the old picture as it was. Anything
// else (a device such as /dev/full, a FIFO, a symbolic link) is written through and never
// removed.
void WriteWhole(const std::string& path, const std::vector<unsigned char>& bytes) {
    struct stat status {};
    const bool exists = lstat(path.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            throw PngError(path, std::string("cannot write PNG: ") + std::strerror(errno));
        }
        const std::string failure = WriteAndClose(file, bytes);
        if (!failure.empty()) {
            throw PngError(path, "cannot write PNG: " + failure);
        }
        return;
    }
    static std::atomic<unsigned> serial{0};
    std::string beside;
    int descriptor = -1;
    for (int attempt = 0; descriptor < 0; ++attempt) {
        beside = path + ".part-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
        // 0666 less the umask, as a new file would get; an old picture keeps its mode.
        descriptor = open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && (errno != EEXIST || attempt >= 100)) {
            throw PngError(path, std::string("cannot write PNG: ") + std::strerror(errno));
        }
    }
    if (exists) {
        fchmod(descriptor, status.st_mode & 07777);
    }
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        const int error = errno;
        close(descriptor);
        unlink(beside.c_str());
        throw PngError(path, std::string("cannot write PNG: ") + std::strerror(error));
    }
    std::string failure = WriteAndClose(file, bytes);
    if (failure.empty() && std::rename(beside.c_str(), path.c_str()) != 0) {
        failure = std::strerror(errno);
    }
    if (!failure.empty()) {
        unlink(beside.c_str());
        throw PngError(path, "cannot write PNG: " + failure);
    }
}

}  // namespace

PngError::PngError(const std::string& path, const std::string& reason)
    : std::runtime_error(path + ": " + reason), path(path), reason(reason) {}

void WritePng(const Surface& surface, const std::string& path) {
    WritePng(surface, path, 0, 0, surface.Width(), surface.Height());
}

void WritePng(const Surface& surface, const std::string& path, std::int32_t left, std::int32_t top,
              std::int32_t width, std::int32_t height) {
    const std::int64_t right = std::int64_t{left} + width;
    const std::int64_t bottom = std::int64_t{top} + height;
    if (width <= 0 || height <= 0 || left < 0 || top < 0 || right > surface.Width() ||
        bottom > surface.Height()) {
        throw PngError(path, "cannot write the " + std::to_string(width) + " by " +
                                 std::to_string(height) + " rectangle at (" + std::to_string(left) +
                                 ", " + std::to_string(top) + ") of a " +
                                 std::to_string(surface.Width()) + " by " +
                                 std::to_string(surface.Height()) + " surface");
    }
    // The encoder counts bytes in int.
    if (static_cast<std::int64_t>(width) * height > kMaxPngPixels) {
        throw PngError(path, "cannot write a picture of " + std::to_string(width) + " by " +
                                 std::to_string(height) + " pixels (at most " +
                                 std::to_string(kMaxPngPixels) + ")");
    }
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) *
                                   static_cast<std::size_t>(height) * kBytesPerPixel);
    unsigned char* pixel = rgb.data();
    for (std::int32_t y = top; y < bottom; ++y) {
        for (std::int32_t x = left; x < right; ++x, pixel += kBytesPerPixel) {
            const PackedColor color = surface.GetPixel(x, y);
            pixel[0] = RedOf(color);
            pixel[1] = GreenOf(color);
            pixel[2] = BlueOf(color);
        }
    }
    std::vector<unsigned char> encoded;
    if (stbi_write_png_to_func(&AppendToBuffer, &encoded, width, height,
                               static_cast<int>(kBytesPerPixel), rgb.data(),
                               width * static_cast<int>(kBytesPerPixel)) == 0) {
        throw PngError(path, "cannot write PNG: out of memory while encoding");
    }
    WriteWhole(path, encoded);
}

}  // namespace nimbrel
