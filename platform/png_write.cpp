// Writing PNG files. The encoder is stb_image_write's, compiled here: plain integer code, so every
// build (native or WebAssembly) writes the same picture as the same bytes.
#include <nimbrel/platform/png_file.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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
    // The file is opened only once the picture is encoded, and never removed: a device such as
    // /dev/full stays as it was.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw PngError(path, std::string("cannot write PNG: ") + std::strerror(errno));
    }
    // A failed write shows in the stream's error flag, its reason in errno.
    errno = 0;
    const bool written = std::fwrite(encoded.data(), 1, encoded.size(), file) == encoded.size();
    const bool streamFailed = !written || std::fflush(file) != 0 || std::ferror(file) != 0;
    int error = errno;
    const bool closeFailed = std::fclose(file) != 0;
    if (!streamFailed) {
        error = errno;
    }
    if (streamFailed || closeFailed) {
        throw PngError(path, std::string("cannot write PNG: ") +
                                 (error != 0 ? std::strerror(error) : "write error"));
    }
}

}  // namespace nimbrel
