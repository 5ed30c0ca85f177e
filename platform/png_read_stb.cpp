// Reading PNG files where libpng is not available (the WebAssembly build), with stb_image: the
// same pixels and limits as the libpng reader (no gamma, exact 16-bit scaling, transparent parts
// composited onto white), though stb holds a whole 16-bit copy of the image while it reads.
#include <nimbrel/platform/png_file.h>

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb_image.h>

namespace nimbrel {

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int kRgba = 4;

// The libpng reader's rules: 16-bit values scaled to 8 bits rounded, then colour over white by
// coverage alpha, rounded to nearest.
std::uint8_t ToEightBits(unsigned value) {
    return static_cast<std::uint8_t>((value * 255u + 32767u) / 65535u);
}
std::uint8_t OverWhite(unsigned value, unsigned alpha) {
    return static_cast<std::uint8_t>((value * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

void CheckSize(const std::string& name, std::int64_t width, std::int64_t height) {
    if (width > kMaxPngWidth || height > kMaxPngHeight || width * height > kMaxPngPixels) {
        throw PngError(name, "image of " + std::to_string(width) + " by " + std::to_string(height) +
                                 " pixels is too large (at most " + std::to_string(kMaxPngWidth) +
                                 " by " + std::to_string(kMaxPngHeight) + " and " +
                                 std::to_string(kMaxPngPixels) + " pixels)");
    }
}

// stb reads every file as 16 bits a channel, so that both readers scale alike.
Surface ToSurface(const std::string& name, stbi_us* rgba, int width, int height) {
    const std::unique_ptr<stbi_us, void (*)(void*)> owned(rgba, &stbi_image_free);
    if (!owned) {
        throw PngError(name, std::string("damaged or truncated PNG: ") + stbi_failure_reason());
    }
    Surface surface(width, height);
    const stbi_us* pixel = owned.get();
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x, pixel += kRgba) {
            const unsigned alpha = ToEightBits(pixel[3]);
            surface.SetPixel(x, y,
                             PackColor(OverWhite(ToEightBits(pixel[0]), alpha),
                                       OverWhite(ToEightBits(pixel[1]), alpha),
                                       OverWhite(ToEightBits(pixel[2]), alpha)));
        }
    }
    return surface;
}

}  // namespace

Surface ReadPng(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) {
        throw PngError(path, std::string("cannot open: ") + std::strerror(errno));
    }
    struct stat status {};
    if (fstat(fileno(file.get()), &status) == 0 && S_ISDIR(status.st_mode)) {
        throw PngError(path, "is a directory, not a PNG file");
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
    CheckSize(path, width, height);
    stbi_us* rgba = stbi_load_from_file_16(file.get(), &width, &height, &channels, kRgba);
    return ToSurface(path, rgba, width, height);
}

Surface ReadPng(const std::uint8_t* data, std::size_t size, const std::string& name) {
    if (data == nullptr || size < sizeof kPngSignature ||
        std::memcmp(data, kPngSignature, sizeof kPngSignature) != 0) {
        throw PngError(name, "not a PNG file");
    }
    if (size > static_cast<std::size_t>(INT_MAX)) {
        throw PngError(name, "more than " + std::to_string(INT_MAX) + " bytes");
    }
    const int length = static_cast<int>(size);
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0) {
        throw PngError(name, std::string("damaged or truncated PNG: ") + stbi_failure_reason());
    }
    CheckSize(name, width, height);
    stbi_us* rgba = stbi_load_16_from_memory(data, length, &width, &height, &channels, kRgba);
    return ToSurface(name, rgba, width, height);
}

}  // namespace nimbrel
