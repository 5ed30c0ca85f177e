// The WebAssembly build reads PNGs with stb_image and composites their transparent parts onto
// white by the rule below (platform/png_read_stb.cpp); the native build's libpng must give the
// same colours, or sprite sheets would look different in the browser. Every colour value at
// every level of alpha.
#include <nimbrel/platform/png_file.h>

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/scratch_directory_test.h"

namespace nimbrel {
namespace {

class PngCompositeTest : public test::ScratchDirectoryTest {};

TEST_F(PngCompositeTest, TransparencyOverWhiteRoundsToNearest) {
    // Row a holds alpha a; column v the value v in red, 255 - v in green and v / 2 in blue.
    constexpr int kSize = 256;
    std::vector<png_byte> rgba(kSize * kSize * 4);
    for (int a = 0; a < kSize; ++a) {
        for (int v = 0; v < kSize; ++v) {
            png_byte* pixel = &rgba[(a * kSize + v) * 4];
            pixel[0] = static_cast<png_byte>(v);
            pixel[1] = static_cast<png_byte>(255 - v);
            pixel[2] = static_cast<png_byte>(v / 2);
            pixel[3] = static_cast<png_byte>(a);
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kSize;
    image.height = kSize;
    image.format = PNG_FORMAT_RGBA;
    const std::string path = PathOf("alpha.png");
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr));

    const Surface read = ReadPng(path);
    const auto overWhite = [](int value, int alpha) {
        return static_cast<std::uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
    };
    for (int a = 0; a < kSize; ++a) {
        for (int v = 0; v < kSize; ++v) {
            const PackedColor expected =
                PackColor(overWhite(v, a), overWhite(255 - v, a), overWhite(v / 2, a));
            ASSERT_EQ(read.GetPixel(v, a), expected) << "value " << v << " at alpha " << a;
        }
    }
}

}  // namespace
}  // namespace nimbrel
