#include <nimbrel/platform/png_file.h>

#include <nimbrel/platform/detail/png_file_open.h>

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Reading PNG files with libpng (writing is png_write.cpp).
namespace nimbrel {

namespace {

// Where the bytes of a PNG come from: an open file or a block of memory, read from the start
// once per pass.
struct ByteSource {
    std::FILE* file = nullptr;
    const png_byte* data = nullptr;
    std::size_t size = 0;
    std::size_t offset = 0;
    int readError = 0;  // errno of a failed file read
};

void ReadBytes(png_structp png, png_bytep out, std::size_t length) {
    auto& source = *static_cast<ByteSource*>(png_get_io_ptr(png));
    if (source.file != nullptr) {
        errno = 0;
        if (std::fread(out, 1, length, source.file) != length) {
            if (std::ferror(source.file) != 0) {
                source.readError = errno != 0 ? errno : EIO;
                png_error(png, "read error");
            }
            png_error(png, "the file ends too early");
        }
        return;
    }
    if (source.size - source.offset < length) {
        png_error(png, "the data ends too early");
    }
    std::memcpy(out, source.data + source.offset, length);
    source.offset += length;
}

// The parts of IHDR that decide whether a file is read at all.
struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
};

// One pass over a PNG with libpng's full interface. libpng reports errors by longjmp, so the
// functions that call into it hold nothing with a destructor: their state lives here, and this
// object, in the caller's frame, frees libpng's.
class ReadPass {
  public:
    explicit ReadPass(ByteSource& source) {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, &OnError, &OnWarning);
        info = png != nullptr ? png_create_info_struct(png) : nullptr;
        if (info == nullptr) {
            Remember("out of memory");
            return;
        }
        png_set_read_fn(png, &source, &ReadBytes);
    }
    ~ReadPass() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
    ReadPass(const ReadPass&) = delete;
    ReadPass& operator=(const ReadPass&) = delete;

    // Reads up to the first IDAT; false with Message() on failure.
    bool ReadHeader(Header& header);
    // Decodes every row as 8-bit RGBA, 4 bytes a pixel, row y to first + y * stride (a stride
    // of 0 decodes every row into the same place: a pass that only checks the data), then reads
    // on to IEND.
    bool ReadRows(png_bytep first, std::size_t stride);

    std::string Message() const { return message; }

  private:
    // Kept without allocating: nothing may throw across libpng's frames.
    void Remember(const char* text) {
        std::snprintf(message, sizeof message, "%s", text != nullptr ? text : "unknown failure");
    }
    static void OnError(png_structp png, png_const_charp text) {
        static_cast<ReadPass*>(png_get_error_ptr(png))->Remember(text);
        png_longjmp(png, 1);
    }
    // libpng's remaining warnings concern nothing that is read (benign errors are errors).
    static void OnWarning(png_structp, png_const_charp) {}

    void SetLimits();

    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = {};
};

void ReadPass::SetLimits() {
    png_set_user_limits(png, static_cast<png_uint_32>(kMaxPngWidth),
                        static_cast<png_uint_32>(kMaxPngHeight));
    png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
    png_set_benign_errors(png, 0);
    // Every ancillary chunk but tRNS is skipped unread: text, colour space, gamma and the rest.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // A fuzzer reaches the data behind a chunk only when its checksums are not checked.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#else
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
#endif
}

bool ReadPass::ReadHeader(Header& header) {
    if (png == nullptr || info == nullptr) {
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    SetLimits();
    png_read_info(png, info);
    header.width = png_get_image_width(png, info);
    header.height = png_get_image_height(png, info);
    return true;
}

bool ReadPass::ReadRows(png_bytep first, std::size_t stride) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    const png_byte colorType = png_get_color_type(png, info);
    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && png_get_valid(png, info, PNG_INFO_tRNS) == 0) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (png_get_rowbytes(png, info) != std::size_t{width} * 4) {
        png_error(png, "unexpected row layout after conversion");
    }
    // An interlaced image fills each row over several passes: decoding into the surface keeps
    // every row between them; the checking pass keeps nothing and needs only one.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, first + y * stride, nullptr);
        }
    }
    png_read_end(png, nullptr);
    return true;
}

// Rounded to the nearest integer; no quotient falls on a half, since 255 is odd.
constexpr std::uint8_t OverWhite(std::uint32_t value, std::uint32_t alpha) {
    return static_cast<std::uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

// The RGBA bytes libpng left in a surface's pixels, as packed colours over white.
void CompositeOntoWhite(Surface& surface) {
    PackedColor* pixel = surface.Pixels();
    const std::size_t count =
        static_cast<std::size_t>(surface.Width()) * static_cast<std::size_t>(surface.Height());
    for (std::size_t i = 0; i < count; ++i, ++pixel) {
        png_byte rgba[4];
        std::memcpy(rgba, pixel, sizeof rgba);
        *pixel = PackColor(OverWhite(rgba[0], rgba[3]), OverWhite(rgba[1], rgba[3]),
                           OverWhite(rgba[2], rgba[3]));
    }
}

void CheckSize(const std::string& name, const Header& header, std::int64_t maxPixels) {
    const std::int64_t width = header.width;
    const std::int64_t height = header.height;
    const std::int64_t pixels = std::min(maxPixels, kMaxPngPixels);
    if (width > kMaxPngWidth || height > kMaxPngHeight || width * height > pixels) {
        throw PngError(name, "image of " + std::to_string(width) + " by " + std::to_string(height) +
                                 " pixels is too large (at most " + std::to_string(kMaxPngWidth) +
                                 " by " + std::to_string(kMaxPngHeight) + " and " +
                                 std::to_string(pixels) + " pixels)");
    }
}

// Where a pass failed: a read error names the system's reason; anything else is broken data.
[[noreturn]] void ThrowPassFailure(const std::string& name, const ByteSource& source,
                                   const ReadPass& pass) {
    if (source.readError != 0) {
        throw PngError(name, std::string("cannot read: ") + std::strerror(source.readError));
    }
    throw PngError(name, "damaged or truncated PNG: " + pass.Message());
}

void Rewind(const std::string& name, ByteSource& source) {
    source.offset = 0;
    if (source.file != nullptr && std::fseek(source.file, 0, SEEK_SET) != 0) {
        throw PngError(name, std::string("cannot read the file again: ") + std::strerror(errno));
    }
}

// Two passes: the first decodes every row into one row of scratch and so finds a damaged or
// truncated file at the cost of a row; only a sound file gets its pixels, which the second
// pass decodes straight into the surface.
Surface Decode(const std::string& name, ByteSource& source, std::int64_t maxPixels) {
    // The signature and, when IHDR comes first as it must, the size: an image beyond the
    // limits is refused before libpng sees it.
    png_byte head[24] = {};
    std::size_t headSize = 0;
    if (source.file != nullptr) {
        headSize = std::fread(head, 1, sizeof head, source.file);
        if (std::ferror(source.file) != 0) {
            throw PngError(name, std::string("cannot read: ") + std::strerror(errno));
        }
    } else {
        headSize = std::min(source.size, sizeof head);
        if (headSize > 0) {
            std::memcpy(head, source.data, headSize);
        }
    }
    if (headSize < 8 || png_sig_cmp(head, 0, 8) != 0) {
        throw PngError(name, "not a PNG file");
    }
    if (headSize == sizeof head && std::memcmp(head + 12, "IHDR", 4) == 0) {
        CheckSize(name, {png_get_uint_32(head + 16), png_get_uint_32(head + 20)}, maxPixels);
    }
    Header header;
    {
        Rewind(name, source);
        ReadPass check(source);
        if (!check.ReadHeader(header)) {
            ThrowPassFailure(name, source, check);
        }
        CheckSize(name, header, maxPixels);
        std::vector<png_byte> scratch(std::size_t{header.width} * 4);
        if (!check.ReadRows(scratch.data(), 0)) {
            ThrowPassFailure(name, source, check);
        }
    }
    Rewind(name, source);
    ReadPass read(source);
    Header again;
    if (!read.ReadHeader(again)) {
        ThrowPassFailure(name, source, read);
    }
    if (again.width != header.width || again.height != header.height) {
        throw PngError(name, "the file changed while it was read");
    }
    Surface surface(static_cast<std::int32_t>(header.width),
                    static_cast<std::int32_t>(header.height));
    if (!read.ReadRows(reinterpret_cast<png_bytep>(surface.Pixels()),
                       std::size_t{header.width} * sizeof(PackedColor))) {
        ThrowPassFailure(name, source, read);
    }
    CompositeOntoWhite(surface);
    return surface;
}

}  // namespace

Surface ReadPng(const std::string& path, std::int64_t maxPixels) {
    const PngFileHandle file = OpenPngFile(path);
    ByteSource source;
    source.file = file.get();
    return Decode(path, source, maxPixels);
}

Surface ReadPng(const std::uint8_t* data, std::size_t size, const std::string& name,
                std::int64_t maxPixels) {
    ByteSource source;
    source.data = data;
    source.size = data != nullptr ? size : 0;
    return Decode(name, source, maxPixels);
}

}  // namespace nimbrel
