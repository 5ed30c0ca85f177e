/*
 * Lets drawing code read and write pixels straight in memory the caller owns, translating between
 * Surface's packed colours and four 32-bit layouts. The constructor checks the pointer,
 * dimensions, pitch, buffer size and format once, and the later address arithmetic relies on those
 * checks: the methods only test or clip coordinates. Single pixels go through Encode and Decode
 * with the format looked up at run time, while BlockTransfer clips the whole block first, picks
 * the format once a row and runs the same two functions with it fixed.
 */
#include <nimbrel/render/pixel_buffer.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include <nimbrel/platform/detail/block_clip.h>

namespace nimbrel {

namespace {

[[noreturn]] void Refuse(const std::string& why) {
    throw std::invalid_argument("nimbrel::PixelBuffer: " + why);
}

// The word a format stores for the colour; for RGB888, only its low 24 bits are stored.
std::uint32_t Encode(PixelFormat format, PackedColor color, std::uint32_t a) {
    const std::uint32_t r = RedOf(color);
    const std::uint32_t g = GreenOf(color);
    const std::uint32_t b = BlueOf(color);
    switch (format) {
        case PixelFormat::RGBA8888:
            return r << 24 | g << 16 | b << 8 | a;
        case PixelFormat::BGRA8888:
            return b << 24 | g << 16 | r << 8 | a;
        case PixelFormat::ARGB8888:
            return a << 24 | r << 16 | g << 8 | b;
        case PixelFormat::RGB888:
            return r << 16 | g << 8 | b;
    }
    // Not reached for a buffer's own format, since the constructor refuses values outside the
    // enum.
    return 0;
}

// The inverse of Encode for the colour bits; alpha or padding is dropped. In RGBA8888 the word
// 0x11223344 gives red 0x11, green 0x22 and blue 0x33.
PackedColor Decode(PixelFormat format, std::uint32_t word) {
    const auto byte = [word](int shift) { return static_cast<std::uint8_t>(word >> shift); };
    switch (format) {
        case PixelFormat::RGBA8888:
            return PackColor(byte(24), byte(16), byte(8));
        case PixelFormat::BGRA8888:
            return PackColor(byte(8), byte(16), byte(24));
        case PixelFormat::ARGB8888:
        case PixelFormat::RGB888:
            return PackColor(byte(16), byte(8), byte(0));
    }
    return 0;
}

}  // namespace

PixelBuffer::PixelBuffer(void* pixels, std::size_t sizeBytes, std::int32_t width,
                         std::int32_t height, std::int32_t pitchBytes, PixelFormat format)
    : bytes(static_cast<std::uint8_t*>(pixels)),
      width(width),
      height(height),
      pitch(pitchBytes),
      format(format) {
    if (pixels == nullptr) {
        Refuse("the pixels are null");
    }
    if (width <= 0 || height <= 0) {
        Refuse("the size " + std::to_string(width) + " by " + std::to_string(height) +
               " is not positive");
    }
    // Widened before multiplying: from a width of 536870912 on, four bytes a pixel no longer fit
    // in a signed 32-bit integer.
    const std::int64_t rowBytes = std::int64_t{width} * kBytesPerPixel;
    if (pitchBytes < rowBytes) {
        Refuse("the pitch " + std::to_string(pitchBytes) + " is smaller than a row of " +
               std::to_string(rowBytes) + " bytes");
    }
    // At most about 2^31 * 2^31 bytes: no overflow in 64 bits.
    const std::uint64_t needed =
        static_cast<std::uint64_t>(height - 1) * static_cast<std::uint64_t>(pitchBytes) +
        static_cast<std::uint64_t>(rowBytes);
    // The last row needs only its pixels, not a full pitch: 3 by 2 pixels with a pitch of 16 need
    // 16 + 12 = 28 bytes.
    if (sizeBytes < needed) {
        Refuse("the buffer has " + std::to_string(sizeBytes) + " bytes, " + std::to_string(needed) +
               " needed");
    }
    // A cast can put any byte into the enum. Past this point an unlisted value would make
    // BlockTransfer draw nothing and GetPixel return 0, without an error.
    switch (format) {
        case PixelFormat::RGBA8888:
        case PixelFormat::BGRA8888:
        case PixelFormat::ARGB8888:
        case PixelFormat::RGB888:
            break;
        default:
            Refuse("unknown pixel format " + std::to_string(static_cast<int>(format)));
    }
}

PackedColor PixelBuffer::GetPixel(std::int32_t x, std::int32_t y) const {
    // At does no checking of its own, so the coordinates must be tested before it forms an
    // address.
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return kInvalidColor;
    }
    std::uint32_t word = 0;
    std::memcpy(&word, At(x, y), sizeof word);
    return Decode(format, word);
}

void PixelBuffer::SetPixel(std::int32_t x, std::int32_t y, PackedColor color, std::uint8_t alpha) {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return;
    }
    std::uint8_t* pixel = At(x, y);
    std::uint32_t word = Encode(format, color, alpha);
    // Encode leaves the top byte 0 for RGB888, so the old one can simply be ORed in: an old word
    // 0xAB000000 and the colour word 0x00112233 store 0xAB112233.
    if (format == PixelFormat::RGB888) {
        std::uint32_t old = 0;
        std::memcpy(&old, pixel, sizeof old);
        word |= old & 0xFF000000u;  // the padding stays the caller's
    }
    std::memcpy(pixel, &word, sizeof word);
}

namespace {

// One row of a block transfer in a format known at compile time, so that the packing of each
// pixel folds into a few shifts.
template <PixelFormat format>
void TransferRow(std::uint8_t* to, const PackedColor* from, std::size_t count, RasterOp op) {
    for (std::size_t i = 0; i < count; ++i, to += PixelBuffer::kBytesPerPixel) {
        std::uint32_t word = 0;
        // Read even for a plain copy, because RGB888 needs the old padding byte whatever the
        // operation.
        std::memcpy(&word, to, sizeof word);
        const PackedColor s = from[i];
        PackedColor d = s;
        if (op == RasterOp::MergePaint) {
            // A black source pixel gives white here and a white one keeps the destination's
            // colour. The complement also sets bits above the 24 colour bits, which Encode leaves
            // behind by taking only the three components.
            d = ~s | Decode(format, word);
        } else if (op == RasterOp::SourceAnd) {
            d = s & Decode(format, word);
        }
        const std::uint32_t padding = format == PixelFormat::RGB888 ? word & 0xFF000000u : 0;
        word = Encode(format, d, 255) | padding;
        std::memcpy(to, &word, sizeof word);
    }
}

}  // namespace

void PixelBuffer::BlockTransfer(std::int32_t x, std::int32_t y, std::int32_t blockWidth,
                                std::int32_t blockHeight, const Surface& source,
                                std::int32_t sourceX, std::int32_t sourceY, RasterOp op) {
    // Both spans hold offsets within the block, so the same offset is added to the target corner
    // and to the source corner. A block at x = -3 therefore starts no earlier than offset 3.
    const ClipSpan columns = ClipBlock(blockWidth, x, width, sourceX, source.Width());
    const ClipSpan rows = ClipBlock(blockHeight, y, height, sourceY, source.Height());
    // A negative difference would turn into a huge unsigned count below. Empty rows need no such
    // test, as the loop then never runs.
    if (columns.begin >= columns.end) {
        return;
    }
    const auto count = static_cast<std::size_t>(columns.end - columns.begin);
    // Every pixel touched lies inside both: walk the rows directly, without a check a pixel.
    for (std::int64_t j = rows.begin; j < rows.end; ++j) {
        // Source rows follow one another without gaps, so the step is the source's width in
        // pixels; the target row is found through At, which steps by the pitch in bytes.
        const PackedColor* from =
            source.Pixels() +
            static_cast<std::size_t>(sourceY + j) * static_cast<std::size_t>(source.Width()) +
            static_cast<std::size_t>(sourceX + columns.begin);
        std::uint8_t* to =
            At(static_cast<std::int32_t>(x + columns.begin), static_cast<std::int32_t>(y + j));
        switch (format) {
            case PixelFormat::RGBA8888:
                TransferRow<PixelFormat::RGBA8888>(to, from, count, op);
                break;
            case PixelFormat::BGRA8888:
                TransferRow<PixelFormat::BGRA8888>(to, from, count, op);
                break;
            case PixelFormat::ARGB8888:
                TransferRow<PixelFormat::ARGB8888>(to, from, count, op);
                break;
            case PixelFormat::RGB888:
                TransferRow<PixelFormat::RGB888>(to, from, count, op);
                break;
        }
    }
}

}  // namespace nimbrel
