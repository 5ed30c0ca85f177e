#pragma once

// PNG files built byte by byte or through libpng's full writer, for tests and fuzz seeds that
// need what the simplified writer cannot make: 16 bits, gAMA, palettes with tRNS, interlacing,
// broken chunks.

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace nimbrel::test {

using Bytes = std::vector<std::uint8_t>;

inline void PutBigEndian(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

inline Bytes Signature() {
    return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
}

// A chunk with its length and CRC; declaredLength overrides the length written.
inline Bytes Chunk(const char (&type)[5], const Bytes& data, std::int64_t declaredLength = -1) {
    Bytes chunk(12 + data.size());
    PutBigEndian(chunk.data(),
                 static_cast<std::uint32_t>(declaredLength >= 0 ? declaredLength
                                                                : std::int64_t(data.size())));
    std::memcpy(chunk.data() + 4, type, 4);
    if (!data.empty()) {
        std::memcpy(chunk.data() + 8, data.data(), data.size());
    }
    const uLong crc =
        crc32(crc32(0, nullptr, 0), chunk.data() + 4, static_cast<uInt>(data.size() + 4));
    PutBigEndian(chunk.data() + 8 + data.size(), static_cast<std::uint32_t>(crc));
    return chunk;
}

inline Bytes Ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth,
                  std::uint8_t colorType, std::uint8_t interlace = 0) {
    Bytes data(13);
    PutBigEndian(data.data(), width);
    PutBigEndian(data.data() + 4, height);
    data[8] = bitDepth;
    data[9] = colorType;
    data[12] = interlace;
    return Chunk("IHDR", data);
}

inline Bytes Deflated(const Bytes& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) {
        throw std::runtime_error("compress failed");
    }
    out.resize(size);
    return out;
}

inline Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// An image for libpng's full writer: samples row after row as the file stores them (16-bit
// samples big-endian), with the optional chunks that matter to a reader.
struct PngPicture {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGB;
    bool interlaced = false;
    Bytes samples;
    double gamma = 0.0;  // written as gAMA when positive
    std::vector<png_color> palette;
    Bytes transparency;  // tRNS alphas, palette images only
    std::string text;    // written as tEXt when not empty
};

inline int ChannelsOf(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        default:
            return 4;
    }
}

// Everything with a destructor is made before libpng can jump back to the setjmp.
inline Bytes Encode(const PngPicture& picture) {
    Bytes out;
    const std::size_t rowBytes =
        (std::size_t{picture.width} * ChannelsOf(picture.colorType) * picture.bitDepth + 7) / 8;
    Bytes samples = picture.samples;
    samples.resize(rowBytes * picture.height);
    std::vector<png_bytep> rows(picture.height);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        rows[y] = samples.data() + y * rowBytes;
    }
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>("Comment");
    text.text = const_cast<char*>(picture.text.c_str());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the test picture");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, std::size_t length) {
            auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colorType,
                 picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (picture.gamma > 0.0) {
        png_set_gAMA(png, info, picture.gamma);
    }
    if (!picture.palette.empty()) {
        png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
    }
    if (!picture.transparency.empty()) {
        png_set_tRNS(png, info, picture.transparency.data(),
                     static_cast<int>(picture.transparency.size()), nullptr);
    }
    if (!picture.text.empty()) {
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace nimbrel::test
