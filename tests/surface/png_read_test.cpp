// Reading sheets from strangers: pixels exactly as the file stores them, every damaged or
// oversized file refused, and a bounded cost in memory whatever the file holds.

#include <nimbrel/platform/png_file.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scratch_directory_test.h"
#include "tests/surface/png_craft.h"

// Every operator new of this test program counts its bytes, so that a test can ask for the most
// that was held at once while it read a file (libpng's own buffers come from malloc and are
// bounded by its limits instead). Kept out of line, where the compiler cannot mistake the
// header they keep for an overrun.
namespace {
// Sum of the sizes asked for through the operator new below and not yet deleted, without the
// header added to each block. Atomic, since allocations may come from several threads;
// constant-initialised, so allocations made before main are counted correctly too.
std::atomic<std::size_t> liveBytes{0};
// Highest value liveBytes has reached since PeakBytesWhile last lowered it. Operator new only ever
// raises it, and operator delete leaves it alone.
std::atomic<std::size_t> peakBytes{0};
// Room kept in front of each block for its size. A whole maximum alignment is taken, though a
// size_t may be smaller, so that the pointer handed out is aligned as strictly as the one malloc
// returned.
constexpr std::size_t kHeader = alignof(std::max_align_t);
}  // namespace

// The block from malloc starts with the requested size and the caller gets the address just past
// the header. Operator delete relies on this layout, so the two must change together. The standard
// array and nothrow forms call this one by default and are counted with it; the forms for
// over-aligned types are not replaced.
[[gnu::noinline]] void* operator new(std::size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(block, &size, sizeof size);
    // fetch_add returns the value before the addition, so adding size again gives the total right
    // after this very allocation, whatever other threads do in between.
    const std::size_t live = liveBytes.fetch_add(size) + size;
    std::size_t peak = peakBytes.load();
    // A failed exchange loads the current peak into `peak`, and the comparison is made afresh.
    // With live 100 and peak 80 the loop stores 100; if another thread has meanwhile stored 120,
    // the loop ends and 120 stays.
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
    return block + kHeader;
}

// Undoes operator new: reads the size back from the header, takes it off the live count and frees
// the address malloc gave. Null must return first, because deleting null is allowed and there is
// no header in front of it.
[[gnu::noinline]] void operator delete(void* pointer) noexcept {
    if (pointer == nullptr) {
        return;
    }
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    liveBytes.fetch_sub(size);
    std::free(block);
}

// The compiler may call this form when it knows the object's size. That size is ignored, as the
// header already holds it, so both forms lower the count by exactly what operator new added.
[[gnu::noinline]] void operator delete(void* pointer, std::size_t) noexcept {
    operator delete(pointer);
}

namespace nimbrel {
namespace {

using test::Bytes;
using test::Chunk;
using test::Deflated;
using test::Encode;
using test::Ihdr;
using test::Joined;
using test::PngPicture;
using test::Signature;

// Fixture that turns crafted bytes into files inside the scratch directory of its base class and
// reads them back through both forms of ReadPng.
class PngReadTest : public test::ScratchDirectoryTest {
  protected:
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = PathOf(name);
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before its path is returned. Opening truncates, which lets a loop write
        // case after case under one name.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Reads the bytes both from a file and from memory, which must agree.
    Surface ReadBothWays(const Bytes& bytes) {
        const Surface fromFile = ReadPng(Write("picture.png", bytes));
        // The third argument stands in for a path; errors from the memory form report it as
        // theirs.
        const Surface fromMemory = ReadPng(bytes.data(), bytes.size(), "picture");
        EXPECT_EQ(fromFile.Width(), fromMemory.Width());
        EXPECT_EQ(fromFile.Height(), fromMemory.Height());
        for (std::int32_t y = 0; y < fromFile.Height(); ++y) {
            for (std::int32_t x = 0; x < fromFile.Width(); ++x) {
                EXPECT_EQ(fromFile.GetPixel(x, y), fromMemory.GetPixel(x, y));
            }
        }
        return fromFile;
    }
};

// Lays out 16-bit samples as PNG stores them, high byte first. A multiple of 257 has two equal
// bytes: 200 * 257 = 51400 = 0xc8c8, which scales back to 200 exactly.
Bytes Samples16(std::initializer_list<std::uint16_t> values) {
    Bytes bytes;
    for (const std::uint16_t value : values) {
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

// One pixel of the given type, and then whatever `change` sets besides.
PngPicture OnePixel(int colorType, int bitDepth, Bytes samples,
                    const std::function<void(PngPicture&)>& change = {}) {
    PngPicture picture;
    picture.colorType = colorType;
    picture.bitDepth = bitDepth;
    picture.samples = std::move(samples);
    // Runs last, so `change` may override what was set above. The default is an empty function,
    // and calling that would throw std::bad_function_call.
    if (change) {
        change(picture);
    }
    return picture;
}

TEST_F(PngReadTest, PixelsReadAsTheFileStoresThem) {
    struct Case {
        const char* what;
        PngPicture picture;
        PackedColor expected;
    };
    // Entry 0 is fully transparent, so its colour (9, 9, 9) must not show: white is expected in
    // its place. Entry 1 has alpha 255 and keeps its own colour.
    const auto twoEntryPalette = [](PngPicture& picture) {
        picture.palette = {{9, 9, 9}, {10, 20, 30}};
        picture.transparency = {0, 255};
    };
    // Each expected colour is worked out by hand. 0x8080 is 128 * 257, hence 128. The gAMA chunk
    // must not change the sample. Grey 200 under alpha 64 gives (12800 + 48705) / 255 = 241.2,
    // hence 241. In the 1-bit case the pixel is the top bit of 0x80, and a set bit is full white.
    const Case cases[] = {
        {"16-bit 0x8080 without a colour-space chunk",
         OnePixel(PNG_COLOR_TYPE_RGB, 16, Samples16({0x8080, 0x8080, 0x8080})),
         PackColor(128, 128, 128)},
        {"8-bit grey 128 with gAMA 1.0",
         OnePixel(PNG_COLOR_TYPE_GRAY, 8, {128}, [](PngPicture& p) { p.gamma = 1.0; }),
         PackColor(128, 128, 128)},
        {"half-transparent black over white: 255 * 127 / 255",
         OnePixel(PNG_COLOR_TYPE_RGB_ALPHA, 8, {0, 0, 0, 128}), PackColor(127, 127, 127)},
        {"grey with alpha, opaque", OnePixel(PNG_COLOR_TYPE_GRAY_ALPHA, 8, {90, 255}),
         PackColor(90, 90, 90)},
        {"grey with alpha, 16-bit, alpha 64: (200 * 64 + 255 * 191) / 255",
         OnePixel(PNG_COLOR_TYPE_GRAY_ALPHA, 16, Samples16({200 * 257, 64 * 257})),
         PackColor(241, 241, 241)},
        {"palette entry 1, opaque by tRNS",
         OnePixel(PNG_COLOR_TYPE_PALETTE, 8, {1}, twoEntryPalette), PackColor(10, 20, 30)},
        {"palette entry 0, transparent by tRNS",
         OnePixel(PNG_COLOR_TYPE_PALETTE, 8, {0}, twoEntryPalette), PackColor(255, 255, 255)},
        {"1-bit grey", OnePixel(PNG_COLOR_TYPE_GRAY, 1, {0x80}), PackColor(255, 255, 255)},
        {"a text chunk changes nothing",
         OnePixel(PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}, [](PngPicture& p) { p.text = "by hand"; }),
         PackColor(1, 2, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Surface surface = ReadBothWays(Encode(c.picture));
        // A wrong size ends the test here, before a pixel that may not exist is asked for.
        ASSERT_EQ(surface.Width(), 1);
        ASSERT_EQ(surface.Height(), 1);
        EXPECT_EQ(surface.GetPixel(0, 0), c.expected);
    }
}

// Every 16-bit value v, scaled to v * 255 / 65535 rounded (no value falls on a half).
TEST_F(PngReadTest, SixteenBitGreyIsScaledExactly) {
    // OnePixel only sets the type and depth here. The 65536 values fill 256 by 256 pixels row by
    // row, so value v sits at column v % 256 of row v / 256.
    PngPicture picture = OnePixel(PNG_COLOR_TYPE_GRAY, 16, {});
    picture.width = picture.height = 256;
    for (std::uint32_t v = 0; v < 65536; ++v) {
        picture.samples.push_back(static_cast<std::uint8_t>(v >> 8));
        picture.samples.push_back(static_cast<std::uint8_t>(v));
    }
    const Surface surface = ReadBothWays(Encode(picture));
    for (std::uint32_t v = 0; v < 65536; ++v) {
        // Rounding tells this apart from dropping the low byte: 128 * 255 / 65535 is 0.498 and
        // gives 0, 129 gives 0.502 and so 1, though both have a high byte of 0.
        const auto expected = static_cast<std::uint8_t>(std::lround(v * 255.0 / 65535.0));
        ASSERT_EQ(surface.GetPixel(static_cast<std::int32_t>(v % 256),
                                   static_cast<std::int32_t>(v / 256)),
                  PackColor(expected, expected, expected))
            << "value " << v;
    }
}

// Every colour value c under every alpha a, over white: (c * a + 255 * (255 - a)) / 255 rounded.
TEST_F(PngReadTest, AlphaIsCompositedOntoWhiteExactly) {
    // Column is colour and row is alpha, so one picture holds all 65536 pairs. Red varies, while
    // green stays 0 and blue 255 to cover both ends in each row: green must come out as 255 - a
    // and blue as 255.
    PngPicture picture = OnePixel(PNG_COLOR_TYPE_RGB_ALPHA, 8, {});
    picture.width = picture.height = 256;
    for (std::uint32_t a = 0; a < 256; ++a) {
        for (std::uint32_t c = 0; c < 256; ++c) {
            picture.samples.insert(picture.samples.end(), {static_cast<std::uint8_t>(c), 0, 255,
                                                           static_cast<std::uint8_t>(a)});
        }
    }
    const Surface surface = ReadBothWays(Encode(picture));
    for (std::int32_t a = 0; a < 256; ++a) {
        for (std::int32_t c = 0; c < 256; ++c) {
            // The expected channel, computed in floating point and rounded once. Colour 100 under
            // alpha 64 gives (6400 + 48705) / 255 = 216.1, hence 216.
            const auto over = [&](std::int32_t value) {
                return static_cast<std::uint8_t>(
                    std::lround((value * a + 255.0 * (255 - a)) / 255.0));
            };
            ASSERT_EQ(surface.GetPixel(c, a), PackColor(over(c), over(0), over(255)))
                << "colour " << c << " alpha " << a;
        }
    }
}

TEST_F(PngReadTest, InterlacedFilesReadLikePlainOnes) {
    PngPicture picture = OnePixel(PNG_COLOR_TYPE_RGB, 8, {});
    // Neither side is a multiple of 8, the size of the interlacing pattern, so the passes end in
    // incomplete blocks. The largest channel values, 12 * 19 = 228, 10 * 23 = 230 and 12 * 10 =
    // 120, fit a byte, so red gives the column and green the row, and a misplaced pixel is
    // noticed.
    picture.width = 13;
    picture.height = 11;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            picture.samples.insert(picture.samples.end(), {static_cast<std::uint8_t>(x * 19),
                                                           static_cast<std::uint8_t>(y * 23),
                                                           static_cast<std::uint8_t>(x * y)});
        }
    }
    picture.interlaced = true;
    const Surface surface = ReadBothWays(Encode(picture));
    ASSERT_EQ(surface.Width(), 13);
    ASSERT_EQ(surface.Height(), 11);
    for (std::int32_t y = 0; y < 11; ++y) {
        for (std::int32_t x = 0; x < 13; ++x) {
            ASSERT_EQ(surface.GetPixel(x, y), PackColor(static_cast<std::uint8_t>(x * 19),
                                                        static_cast<std::uint8_t>(y * 23),
                                                        static_cast<std::uint8_t>(x * y)))
                << "pixel (" << x << ", " << y << ")";
        }
    }
}

// A one-pixel RGB file's IDAT, for files that are broken elsewhere.
Bytes OnePixelIdat() {
    // The leading 0 is the row's filter byte, meaning no filter; the three samples follow.
    return Chunk("IDAT", Deflated({0, 10, 20, 30}));
}

// The start of an 8192 by 8192 RGBA image: ten rows of zeros, then the file ends.
Bytes TruncatedLargeHeader() {
    // A row takes 8192 * 4 sample bytes and one filter byte, 32769 in all. The ten rows given are
    // 327690 bytes, out of about 256 MiB that the header declares.
    return Joined({Signature(), Ihdr(8192, 8192, 8, PNG_COLOR_TYPE_RGB_ALPHA),
                   Chunk("IDAT", Deflated(Bytes(10 * (8192 * 4 + 1), 0)))});
}

// A one-pixel RGB file whose image data inflates to 20 MB of zeros (20 KB of file).
Bytes OneByOneBomb() {
    // The image needs only four inflated bytes, a filter byte and three samples. The rest is
    // surplus, so a reader that inflates everything before it checks the amount would pay for all
    // of it.
    return Joined({Signature(), Ihdr(1, 1, 8, PNG_COLOR_TYPE_RGB),
                   Chunk("IDAT", Deflated(Bytes(20'000'000, 0))), Chunk("IEND", {})});
}

// Each file goes through both forms of ReadPng, and each must throw a PngError that carries the
// given path and a reason with the expected start.
TEST_F(PngReadTest, HostileFilesAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string reason;  // the start of the expected reason
    };
    // A chunk ends with its CRC, so flipping the last bit spoils the checksum and leaves the
    // keyword, the separator and the text intact.
    Bytes badCrc = Chunk("tEXt", {'a', 0, 'b'});
    badCrc.back() ^= 1;
    // The Adler-32 ends the zlib stream, inside the chunk's data. Chunk is called on the altered
    // bytes later, so the fault lies in the stream and not in the chunk around it.
    Bytes badAdler = Deflated({0, 10, 20, 30});
    badAdler.back() ^= 1;
    Bytes longText(2 << 20, 'a');
    // The zero ends a keyword of one letter, so the chunk is well formed and its length of 2097152
    // bytes is what gets it refused.
    longText[1] = 0;
    // The two "too large" files end right after IHDR, so their reason shows that the size is
    // judged before any image data is sought. 8193 by 8192 is one column past 8192 by 8192, and
    // that size passes the check: the truncated image above is refused as damaged, not as too
    // large.
    const Case cases[] = {
        {"a tEXt chunk that declares 2 GiB, 44 bytes in all",
         Joined({Signature(), Ihdr(1, 1, 8, PNG_COLOR_TYPE_RGB),
                 Chunk("tEXt", {'a', 0, 'b'}, 0x7fffffff)}),
         "damaged or truncated PNG: "},
        {"a truncated 8192 by 8192 image", TruncatedLargeHeader(), "damaged or truncated PNG: "},
        {"no IEND", Joined({Signature(), Ihdr(1, 1, 8, PNG_COLOR_TYPE_RGB), OnePixelIdat()}),
         "damaged or truncated PNG: "},
        {"a text chunk with a bad CRC",
         Joined({Signature(), Ihdr(1, 1, 8, PNG_COLOR_TYPE_RGB), badCrc, OnePixelIdat(),
                 Chunk("IEND", {})}),
         "damaged or truncated PNG: "},
        {"tRNS on an image with alpha, a benign error in libpng",
         Joined({Signature(), Ihdr(1, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA), Chunk("tRNS", {0, 0}),
                 Chunk("IDAT", Deflated({0, 1, 2, 3, 4})), Chunk("IEND", {})}),
         "damaged or truncated PNG: "},
        {"more image data than the image, a benign error in libpng",
         Joined({Signature(), Ihdr(1, 1, 8, PNG_COLOR_TYPE_RGB),
                 Chunk("IDAT", Deflated({0, 10, 20, 30, 0, 40, 50, 60})), Chunk("IEND", {})}),
         "damaged or truncated PNG: "},
        {"image data with a bad Adler-32",
         Joined({Signature(), Ihdr(1, 1, 8, PNG_COLOR_TYPE_RGB), Chunk("IDAT", badAdler),
                 Chunk("IEND", {})}),
         "damaged or truncated PNG: "},
        {"a text chunk of 2 MiB",
         Joined({Signature(), Ihdr(1, 1, 8, PNG_COLOR_TYPE_RGB), Chunk("tEXt", longText),
                 OnePixelIdat(), Chunk("IEND", {})}),
         "damaged or truncated PNG: "},
        {"a 1 by 1 image whose data inflates to 20 MB", OneByOneBomb(),
         "damaged or truncated PNG: "},
        {"IDAT before IHDR",
         Joined(
             {Signature(), OnePixelIdat(), Ihdr(1, 1, 8, PNG_COLOR_TYPE_RGB), Chunk("IEND", {})}),
         "damaged or truncated PNG: "},
        {"wider than the limit", Joined({Signature(), Ihdr(1000001, 1, 1, PNG_COLOR_TYPE_GRAY)}),
         "image of 1000001 by 1 pixels is too large"},
        {"more pixels than the limit",
         Joined({Signature(), Ihdr(8193, 8192, 1, PNG_COLOR_TYPE_GRAY)}),
         "image of 8193 by 8192 pixels is too large"},
        {"only the signature", Signature(), "damaged or truncated PNG: "},
        {"less than a signature", {0x89, 'P', 'N'}, "not a PNG file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write("hostile.png", c.bytes);
        for (const bool fromMemory : {false, true}) {
            try {
                if (fromMemory) {
                    // The memory form is given the file's path as its name, so one check of
                    // error.Path() serves both forms.
                    ReadPng(c.bytes.data(), c.bytes.size(), path);
                } else {
                    ReadPng(path);
                }
                // Records the failure without leaving the loop, so the remaining cases still run.
                // An exception of another type is not caught and fails the whole test.
                ADD_FAILURE() << "expected PngError";
            } catch (const PngError& error) {
                EXPECT_EQ(error.Path(), path);
                // rfind with position 0 can match only at the start, which makes this a prefix
                // test. The text after the prefix is left open; it is printed when the check
                // fails.
                EXPECT_EQ(error.Reason().rfind(c.reason, 0), 0u) << error.Reason();
            }
        }
    }
}

// What is not a regular file is refused at once, without a read: a FIFO without a writer would
// block the open for ever, /dev/zero would never end and /dev/tty waits for the keyboard.
TEST_F(PngReadTest, RefusesWhatIsNotARegularFileWithoutBlocking) {
    const std::string fifo = PathOf("sheet.png");
    // Nothing opens this FIFO for writing, so a reader that opened it in blocking mode would hang
    // here instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Reasons are compared whole here. /dev/null would simply read as empty, yet it is refused as
    // a device: the kind of file decides, not its content.
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {directory.string(), "cannot open: Is a directory"},
        {fifo, "cannot open: not a regular file (a FIFO)"},
        {"/dev/zero", "cannot open: not a regular file (a device)"},
        {"/dev/null", "cannot open: not a regular file (a device)"},
    };
    for (const auto& c : cases) {
        try {
            ReadPng(c.path);
            ADD_FAILURE() << c.path << ": expected PngError";
        } catch (const PngError& error) {
            EXPECT_EQ(error.Reason(), c.reason) << c.path;
        }
    }
}

// Returns how far the live bytes rose above their level at the start. Lowering the peak first
// forgets earlier, higher ones. With 1000 bytes live, work that takes 500, frees them and takes
// 300 gives 1500 - 1000 = 500. What the caller built beforehand, the function object included, is
// in the starting level and not in the result.
std::size_t PeakBytesWhile(const std::function<void()>& work) {
    peakBytes = liveBytes.load();
    const std::size_t before = liveBytes.load();
    work();
    return peakBytes.load() - before;
}

// A damaged file costs about a row, never the pixels it declares; a sound one costs its own
// pixels once (4 bytes each) and a row or two besides.
TEST_F(PngReadTest, MemoryIsBoundedByTheSheetsOwnSize) {
    // Built before the measurement, so that the file's own bytes and the cost of crafting them
    // stay out of it.
    const Bytes truncated = TruncatedLargeHeader();
    const std::size_t damagedCost = PeakBytesWhile(
        [&] { EXPECT_THROW(ReadPng(truncated.data(), truncated.size(), "truncated"), PngError); });
    // The limit is 1048576 bytes against 268435456 declared, so allocating the whole picture
    // before the data proves sound would fail here.
    EXPECT_LT(damagedCost, std::size_t{1} << 20) << "declared: " << (std::size_t{8192} * 8192 * 4);
    const Bytes bomb = OneByOneBomb();
    const std::size_t bombCost =
        PeakBytesWhile([&] { EXPECT_THROW(ReadPng(bomb.data(), bomb.size(), "bomb"), PngError); });
    EXPECT_LT(bombCost, std::size_t{1} << 20) << "inflated: 20000000";

    // The samples stay empty, since this part looks at the cost and the width and not at colours.
    PngPicture wide = OnePixel(PNG_COLOR_TYPE_RGB, 8, {});
    wide.width = 2000;
    wide.height = 500;
    const Bytes sound = Encode(wide);
    const std::string path = Write("sound.png", sound);
    const std::size_t pixels = std::size_t{2000} * 500 * sizeof(PackedColor);
    for (const bool fromMemory : {false, true}) {
        // The surface lives inside the measured work, so its pixels belong to the cost. The memory
        // form's input was allocated before and does not.
        const std::size_t cost = PeakBytesWhile([&] {
            const Surface surface =
                fromMemory ? ReadPng(sound.data(), sound.size(), path) : ReadPng(path);
            EXPECT_EQ(surface.Width(), 2000);
        });
#ifdef NIMBREL_PNG_READER_STB
        // stb_image decodes the whole image data, then its own RGBA copy, besides the file.
        EXPECT_LE(cost, 3 * pixels + 2 * sound.size() + (1 << 20)) << "pixels: " << pixels;
#else
        // Allows 4000000 bytes of pixels and 32000 more, the size of four rows of packed pixels. A
        // second copy of the picture would go far beyond that.
        EXPECT_LE(cost, pixels + 4 * 2000 * sizeof(PackedColor)) << "pixels: " << pixels;
#endif
    }
}

}  // namespace
}  // namespace nimbrel
