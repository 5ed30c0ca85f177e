// Reading PNG files where libpng is not available (the WebAssembly build), with stb_image, by
// the rules that png_file.h gives for the libpng reader: the stored values without gamma,
// 16-bit values rounded to 8 bits, transparency composited onto white, the same limits.
#include <nimbrel/platform/png_file.h>

#include <nimbrel/platform/detail/png_file_open.h>

#include <algorithm>
#include <array>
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
    // Adding 127 makes the truncating division round to nearest: value 100 at alpha 128 gives
    // (12800 + 32385 + 127) / 255 = 177. Alpha 0 gives 255, and alpha 255 gives the value back.
    // Both arguments must be at most 255, or 255u - alpha wraps around.
    return static_cast<std::uint8_t>((value * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// A 16-bit value as 8 bits, rounded to nearest.
unsigned To8Bits(unsigned value) {
    // 32767 is half the divisor, rounded down. Value 255 gives (65025 + 32767) / 65535 = 1, where
    // taking the high byte would give 0.
    return (value * 255u + 32767u) / 65535u;
}

// Expects tightly packed rows of four samples per pixel. scale brings a sample to 0..255 and is
// applied to alpha as well as to the colours before OverWhite sees them, so one loop serves 8-bit
// and 16-bit decodes.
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

std::uint32_t BigEndian(const std::uint8_t* bytes) {
    // Each byte is widened before its shift, since a byte promoted to int and shifted by 24 could
    // reach the sign bit. The bytes 00 00 01 02 give 258.
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// The CRC of PNG chunks (ISO 3309, as zlib's crc32).
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    // Built on the first call and kept. Entry n is what byte n leaves after eight shifts, lowest
    // bit first, so the loop over data needs one lookup per byte.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> made{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            made[n] = c;
        }
        return made;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

// The checksum that ends a zlib stream. Both sums are reduced at every byte, so each stays below
// 65521 and fits its half of the result: the single byte 5 gives a = 6 and b = 6, hence
// 0x00060006.
std::uint32_t Adler32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::size_t i = 0; i < size; ++i) {
        a = (a + data[i]) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

// Callers rely on this not returning: CheckPng goes on to read bytes and index tables that the
// test before the call has just bounded.
[[noreturn]] void Damaged(const std::string& name, const std::string& reason) {
    throw PngError(name, "damaged or truncated PNG: " + reason);
}

void CheckSize(const std::string& name, std::int64_t width, std::int64_t height,
               std::int64_t maxPixels) {
    // A caller's maxPixels can lower the limit but not raise it. The sides are tested before the
    // product, so width * height is at most 10^12 when it is computed and cannot overflow. Zero
    // sides pass here and are refused by the header test in CheckPng.
    const std::int64_t pixels = std::min(maxPixels, kMaxPngPixels);
    if (width > kMaxPngWidth || height > kMaxPngHeight || width * height > pixels) {
        throw PngError(name, "image of " + std::to_string(width) + " by " + std::to_string(height) +
                                 " pixels is too large (at most " + std::to_string(kMaxPngWidth) +
                                 " by " + std::to_string(kMaxPngHeight) + " and " +
                                 std::to_string(pixels) + " pixels)");
    }
}

// The bytes of the filtered image data: one filter byte and the packed samples per row, per
// Adam7 pass when interlaced.
std::int64_t FilteredSize(std::int64_t width, std::int64_t height, std::int64_t bitsPerPixel,
                          bool interlaced) {
    const auto rows = [&](std::int64_t w, std::int64_t h) {
        // A row's bits are rounded up to whole bytes: 10 pixels of 1 bit take 1 + 17 / 8 = 3
        // bytes. An empty pass stores no rows, so it must not count filter bytes either.
        return w == 0 || h == 0 ? 0 : h * (1 + (w * bitsPerPixel + 7) / 8);
    };
    if (!interlaced) {
        return rows(width, height);
    }
    static constexpr int kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
    static constexpr int kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
    std::int64_t total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        // Rounding up counts the columns start, start + step and so on below width. Width 5 has (5
        // - 0 + 3) / 4 = 2 columns in the third pass; width 1 has (1 - 4 + 7) / 8 = 0 in the
        // second.
        const std::int64_t w = (width - kStart[pass][0] + kStep[pass][0] - 1) / kStep[pass][0];
        const std::int64_t h = (height - kStart[pass][1] + kStep[pass][1] - 1) / kStep[pass][1];
        total += rows(std::max<std::int64_t>(w, 0), std::max<std::int64_t>(h, 0));
    }
    return total;
}

// What libpng refuses in the native build, refused here before stb_image sees the file, so that
// a sheet that plays in the browser loads everywhere: every chunk's CRC, IHDR first and sound, a
// chunk other than IDAT of at most kMaxPngChunkBytes, PLTE and tRNS as the image type allows,
// IDAT in one run, IEND, and image data that inflates, with its Adler-32, to exactly the
// image's size. The inflating costs that size (not what the data declares) and is then freed.
void CheckPng(const std::uint8_t* data, std::size_t size, const std::string& name,
              std::int64_t maxPixels) {
    std::size_t offset = sizeof kPngSignature;
    std::int64_t width = 0;
    std::int64_t height = 0;
    int colourType = -1;
    int bitDepth = 0;
    bool interlaced = false;
    bool palette = false;
    bool idatEnded = false;
    bool ended = false;
    std::vector<std::uint8_t> compressed;
    // Each turn takes one chunk: length, type and CRC of 4 bytes each, 12 in all, around the data.
    // A chunk is known to fit before offset steps over it, so offset stays within size and size -
    // offset cannot wrap. Bytes after IEND are not looked at.
    while (!ended) {
        if (size - offset < 12) {
            Damaged(name, "the file ends too early");
        }
        const std::uint32_t length = BigEndian(data + offset);
        const std::uint8_t* type = data + offset + 4;
        const std::uint8_t* body = type + 4;
        const std::string typeName(reinterpret_cast<const char*>(type), 4);
        // Compared by subtraction, because offset + 12 + length could wrap where size_t has 32
        // bits. The upper limit on length also keeps length + 4 in the CRC call from overflowing.
        if (length > 0x7FFFFFFFu || size - offset - 12 < length) {
            Damaged(name, typeName + ": the file ends too early");
        }
        if (Crc32(type, length + 4) != BigEndian(body + length)) {
            Damaged(name, typeName + ": CRC error");
        }
        const bool first = offset == sizeof kPngSignature;
        offset += std::size_t{12} + length;
        // True in both wrong cases: the first chunk is something else, or a later one is IHDR.
        // Every other chunk can therefore count on the header fields being set.
        if (first != (typeName == "IHDR")) {
            Damaged(name, first ? "IHDR is not the first chunk" : "IHDR given twice");
        }
        if (typeName == "IDAT") {
            if (idatEnded) {
                Damaged(name, "too many IDATs found");
            }
            // The IDAT chunks are pieces of one zlib stream, cut anywhere, so they are joined
            // before inflating. The continue also exempts them from the chunk size limit below.
            compressed.insert(compressed.end(), body, body + length);
            continue;
        }
        // Any other chunk after image data closes the run: in IDAT, tEXt, IDAT the second IDAT is
        // refused.
        idatEnded = idatEnded || !compressed.empty();
        if (length > kMaxPngChunkBytes) {
            Damaged(name, typeName + ": chunk data is too large");
        }
        if (typeName == "IHDR") {
            if (length != 13) {
                Damaged(name, "IHDR: invalid length");
            }
            width = BigEndian(body);
            height = BigEndian(body + 4);
            bitDepth = body[8];
            colourType = body[9];
            interlaced = body[12] == 1;
            CheckSize(name, width, height, maxPixels);
            // Passing this test also confines colourType to 0, 2, 3, 4 and 6, which the kChannels
            // lookup after the loop depends on.
            const bool depthOk =
                (colourType == 0 && (bitDepth == 1 || bitDepth == 2 || bitDepth == 4 ||
                                     bitDepth == 8 || bitDepth == 16)) ||
                (colourType == 3 &&
                 (bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8)) ||
                ((colourType == 2 || colourType == 4 || colourType == 6) &&
                 (bitDepth == 8 || bitDepth == 16));
            if (width == 0 || height == 0 || !depthOk || body[10] != 0 || body[11] != 0 ||
                body[12] > 1) {
                Damaged(name, "IHDR: invalid image header");
            }
        } else if (typeName == "PLTE") {
            if (length % 3 != 0 || length == 0 || length > 768 || !compressed.empty()) {
                Damaged(name, "PLTE: invalid");
            }
            palette = true;
        } else if (typeName == "tRNS") {
            if (colourType == 4 || colourType == 6 || !compressed.empty()) {
                Damaged(name, "tRNS: invalid with alpha channel");
            }
        } else if (typeName == "IEND") {
            ended = true;
        } else if ((type[0] & 0x20) == 0) {
            // A capital first letter (bit 0x20 clear) marks a chunk that a decoder must
            // understand. Lower-case ones such as gAMA are skipped once their CRC and size have
            // passed.
            Damaged(name, typeName + ": unknown critical chunk");
        }
    }
    if (compressed.empty()) {
        Damaged(name, "no image data (IDAT)");
    }
    if (colourType == 3 && !palette) {
        Damaged(name, "missing PLTE");
    }
    // Samples per pixel by colour type. A palette pixel counts as one sample, its index; the zeros
    // stand at types the header test refuses.
    static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const std::int64_t expected =
        FilteredSize(width, height, std::int64_t{kChannels[colourType]} * bitDepth, interlaced);
    // One byte more than the image: data that fills it holds too much.
    std::vector<char> filtered(static_cast<std::size_t>(expected) + 1);
    // Both sizes fit int: at most 2^26 pixels of 8 bytes plus the filter bytes stay well below
    // 2^31, and ReadPng limits the file's size before calling.
    const int inflated = stbi_zlib_decode_buffer(filtered.data(), static_cast<int>(filtered.size()),
                                                 reinterpret_cast<const char*>(compressed.data()),
                                                 static_cast<int>(compressed.size()));
    if (inflated < 0) {
        const std::string reason = stbi_failure_reason() != nullptr ? stbi_failure_reason() : "";
        Damaged(name, reason == "output buffer limit" ? "too much image data"
                      : reason.empty()                ? "bad compressed data"
                                                      : reason);
    }
    if (inflated != expected) {
        Damaged(name, inflated > expected ? "too much image data" : "not enough image data");
    }
    // stb_image does not compare the Adler-32 itself. The 2-byte zlib header and the 4-byte
    // checksum need 6 bytes, and testing that first keeps the read of the last four inside the
    // vector.
    if (compressed.size() < 6 || Adler32(reinterpret_cast<const std::uint8_t*>(filtered.data()),
                                         static_cast<std::size_t>(inflated)) !=
                                     BigEndian(compressed.data() + compressed.size() - 4)) {
        Damaged(name, "incorrect data check");
    }
}

// stb_image's reason, never empty.
std::string FailureReason() {
    const char* reason = stbi_failure_reason();
    return reason != nullptr && reason[0] != '\0' ? reason : "unknown failure";
}

}  // namespace

Surface ReadPng(const std::uint8_t* data, std::size_t size, const std::string& name,
                std::int64_t maxPixels) {
    // CheckPng starts behind the signature and subtracts that offset from size, so it needs these
    // eight bytes to be there. An empty file, whose data may be null, ends here too.
    if (data == nullptr || size < sizeof kPngSignature ||
        std::memcmp(data, kPngSignature, sizeof kPngSignature) != 0) {
        throw PngError(name, "not a PNG file");
    }
    if (size > static_cast<std::size_t>(INT32_MAX)) {
        throw PngError(name, "file of " + std::to_string(size) + " bytes is too large");
    }
    const int length = static_cast<int>(size);
    CheckPng(data, size, name, maxPixels);
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0) {
        throw PngError(name, "damaged or truncated PNG: " + FailureReason());
    }
    // stb_image keeps a 16-bit file's high bytes only; its 16-bit samples are rounded here.
    if (stbi_is_16_bit_from_memory(data, length) != 0) {
        // The deleter returns the pixels to stb_image's allocator even if Composite throws.
        const std::unique_ptr<stbi_us, void (*)(void*)> rgba(
            stbi_load_16_from_memory(data, length, &width, &height, &channels, kRgba),
            &stbi_image_free);
        if (!rgba) {
            throw PngError(name, "damaged or truncated PNG: " + FailureReason());
        }
        return Composite(rgba.get(), width, height, [](unsigned v) { return To8Bits(v); });
    }
    // channels receives the file's own count; the buffer has kRgba samples per pixel whatever it
    // says, with full alpha where the file has none.
    const std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
        stbi_load_from_memory(data, length, &width, &height, &channels, kRgba), &stbi_image_free);
    if (!rgba) {
        throw PngError(name, "damaged or truncated PNG: " + FailureReason());
    }
    return Composite(rgba.get(), width, height, [](unsigned v) { return v; });
}

Surface ReadPng(const std::string& path, std::int64_t maxPixels) {
    const PngFileHandle file = OpenPngFile(path);
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[1 << 16];
    std::size_t got = 0;
    // fread returns 0 at the end of the file and on an error alike, so ferror has to tell them
    // apart afterwards.
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
        bytes.insert(bytes.end(), block, block + got);
    }
    if (std::ferror(file.get()) != 0) {
        throw PngError(path, std::string("cannot read: ") + std::strerror(errno));
    }
    return ReadPng(bytes.data(), bytes.size(), path, maxPixels);
}

}  // namespace nimbrel
