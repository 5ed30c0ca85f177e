#include <nimbrel/platform/png_file.h>

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace nimbrel {

namespace {

constexpr std::size_t kBytesPerPixel = 3;  // read as 8-bit RGB

// The simplified libpng interface keeps its state and its last message in a png_image, and
// frees the state itself on failure.
struct PngImage {
    png_image image;

    PngImage() {
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
    }
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;

    std::string Message() const {
        return image.message[0] != '\0' ? std::string(image.message) : "unknown libpng failure";
    }
};

}  // namespace

Surface ReadPng(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) {
        throw PngError(path, std::string("cannot open: ") + std::strerror(errno));
    }
    png_byte signature[8] = {};
    const std::size_t signatureSize = std::fread(signature, 1, sizeof signature, file.get());
    if (signatureSize != sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0) {
        throw PngError(path, "not a PNG file");
    }
    std::rewind(file.get());
    PngImage png;
    if (!png_image_begin_read_from_stdio(&png.image, file.get())) {
        throw PngError(path, "damaged or truncated PNG: " + png.Message());
    }
    const std::int64_t width = png.image.width;
    const std::int64_t height = png.image.height;
    if (width * height > kMaxPngPixels) {
        throw PngError(path, "image of " + std::to_string(width) + " by " + std::to_string(height) +
                                 " pixels is too large (at most " + std::to_string(kMaxPngPixels) +
                                 " pixels)");
    }
    png.image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(static_cast<std::size_t>(width * height) * kBytesPerPixel);
    const png_color white = {255, 255, 255};
    if (!png_image_finish_read(&png.image, &white, rgb.data(), 0, nullptr)) {
        throw PngError(path, "damaged or truncated PNG: " + png.Message());
    }
    Surface surface(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    const png_byte* pixel = rgb.data();
    for (std::int32_t y = 0; y < surface.Height(); ++y) {
        for (std::int32_t x = 0; x < surface.Width(); ++x, pixel += kBytesPerPixel) {
            surface.SetPixel(x, y, PackColor(pixel[0], pixel[1], pixel[2]));
        }
    }
    return surface;
}

}  // namespace nimbrel
