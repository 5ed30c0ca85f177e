// Reading PNG files where libpng is not available (the WebAssembly build), with stb_image, by
// the rules that png_file.h gives for the libpng reader: the stored values without gamma,
// 16-bit values rounded to 8 bits, transparency composited onto white, the same limits.
#include <nimbrel/platform/png_file.h>

#include <nimbrel/platform/detail/png_file_open.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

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

// Colour over white by coverage alpha, rounded to nearest.
std::uint8_t OverWhite(unsigned value, unsigned alpha) {
    return static_cast<std::uint8_t>((value * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// A 16-bit value as 8 bits, rounded to nearest.
unsigned To8Bits(unsigned value) {
    return (value * 255u + 32767u) / 65535u;
}

template <class Sample, class Scale>
Surface Composite(const Sample* rgba, int width, int height, Scale scale) {
    Surface surface(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x, rgba += kRgba) {
            const unsigned alpha = scale(rgba[3]);
            surface.SetPixel(
                x, y,
                PackColor(OverWhite(scale(rgba[0]), alpha), OverWhite(scale(rgba[1]), alpha),
                          OverWhite(scale(rgba[2]), alpha)));
        }
    }
    return surface;
}

}  // namespace

Surface ReadPng(const std::uint8_t* data, std::size_t size, const std::string& name,
                std::int64_t maxPixels) {
    if (data == nullptr || size < sizeof kPngSignature ||
        std::memcmp(data, kPngSignature, sizeof kPngSignature) != 0) {
        throw PngError(name, "not a PNG file");
    }
    if (size > static_cast<std::size_t>(INT32_MAX)) {
        throw PngError(name, "file of " + std::to_string(size) + " bytes is too large");
    }
    const int length = static_cast<int>(size);
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0) {
        throw PngError(name, std::string("damaged or truncated PNG: ") + stbi_failure_reason());
    }
    const std::int64_t pixels = std::min(maxPixels, kMaxPngPixels);
    if (width > kMaxPngWidth || height > kMaxPngHeight ||
        static_cast<std::int64_t>(width) * height > pixels) {
        throw PngError(name, "image of " + std::to_string(width) + " by " + std::to_string(height) +
                                 " pixels is too large (at most " + std::to_string(kMaxPngWidth) +
                                 " by " + std::to_string(kMaxPngHeight) + " and " +
                                 std::to_string(pixels) + " pixels)");
    }
    // stb_image keeps a 16-bit file's high bytes only; its 16-bit samples are rounded here.
    if (stbi_is_16_bit_from_memory(data, length) != 0) {
        const std::unique_ptr<stbi_us, void (*)(void*)> rgba(
            stbi_load_16_from_memory(data, length, &width, &height, &channels, kRgba),
            &stbi_image_free);
        if (!rgba) {
            throw PngError(name, std::string("damaged or truncated PNG: ") + stbi_failure_reason());
        }
        return Composite(rgba.get(), width, height, [](unsigned v) { return To8Bits(v); });
    }
    const std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
        stbi_load_from_memory(data, length, &width, &height, &channels, kRgba), &stbi_image_free);
    if (!rgba) {
        throw PngError(name, std::string("damaged or truncated PNG: ") + stbi_failure_reason());
    }
    return Composite(rgba.get(), width, height, [](unsigned v) { return v; });
}

Surface ReadPng(const std::string& path, std::int64_t maxPixels) {
    const PngFileHandle file = OpenPngFile(path);
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
        bytes.insert(bytes.end(), block, block + got);
    }
    if (std::ferror(file.get()) != 0) {
        throw PngError(path, std::string("cannot read: ") + std::strerror(errno));
    }
    return ReadPng(bytes.data(), bytes.size(), path, maxPixels);
}

}  // namespace nimbrel
