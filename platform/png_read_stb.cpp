// Reading PNG files where libpng is not available (the WebAssembly build), with stb_image:
// the same answers as the libpng reader, transparent parts composited onto white.
#include <nimbrel/platform/png_file.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb_image.h>

namespace nimbrel {

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Colour over white by coverage alpha, rounded to nearest.
std::uint8_t OverWhite(unsigned value, unsigned alpha) {
    return static_cast<std::uint8_t>((value * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

}  // namespace

Surface ReadPng(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) {
        throw PngError(path, std::string("cannot open: ") + std::strerror(errno));
    }
    unsigned char signature[8] = {};
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        std::memcmp(signature, kPngSignature, sizeof signature) != 0) {
        throw PngError(path, "not a PNG file");
    }
    std::rewind(file.get());
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_file(file.get(), &width, &height, &channels) == 0) {
        throw PngError(path, std::string("damaged or truncated PNG: ") + stbi_failure_reason());
    }
    if (static_cast<std::int64_t>(width) * height > kMaxPngPixels) {
        throw PngError(path, "image of " + std::to_string(width) + " by " + std::to_string(height) +
                                 " pixels is too large (at most " + std::to_string(kMaxPngPixels) +
                                 " pixels)");
    }
    constexpr int kRgba = 4;
    const std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
        stbi_load_from_file(file.get(), &width, &height, &channels, kRgba), &stbi_image_free);
    if (!rgba) {
        throw PngError(path, std::string("damaged or truncated PNG: ") + stbi_failure_reason());
    }
    Surface surface(width, height);
    const stbi_uc* pixel = rgba.get();
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x, pixel += kRgba) {
            const unsigned alpha = pixel[3];
            surface.SetPixel(x, y,
                             PackColor(OverWhite(pixel[0], alpha), OverWhite(pixel[1], alpha),
                                       OverWhite(pixel[2], alpha)));
        }
    }
    return surface;
}

}  // namespace nimbrel
