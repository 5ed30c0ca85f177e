/*
 * Writes surfaces as PNG files and reads them back, checking exact pixels, compositing of alpha
 * onto white, and errors that name the file. Failures are provoked with damaged files, impossible
 * rectangles, a process-wide file size limit and the device /dev/full. Beyond the exception
 * itself, the tests look at what a failed write leaves on disk: the old picture byte for byte, or
 * no file at all.
 */
#include <nimbrel/platform/png_file.h>

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/scratch_directory_test.h"

namespace nimbrel {
namespace {

namespace fs = std::filesystem;

class PngFileTest : public test::ScratchDirectoryTest {};

// Files of this process may not grow beyond the limit while it lives; writing past it fails with
// EFBIG instead of raising SIGXFSZ.
class ScopedFileSizeLimit {
  public:
    // The signal is ignored before the limit drops, so that no write can meet the limit with the
    // default action, which kills the process. Only the soft limit changes: an unprivileged
    // process may raise that again up to the hard limit, but could not undo a lowered hard limit.
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~ScopedFileSizeLimit() {
        // Undone in reverse order, so the signal stays ignored until the old limit is back.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    // A copy would restore the limit and handler a second time, perhaps while another limit is in
    // force.
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

  private:
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};

// Neighbouring pixels differ, so a shifted or transposed picture cannot match. Pixel (2, 1) is
// (74, 53, 253); larger products wrap modulo 256, which is harmless here.
Surface Gradient(std::int32_t width, std::int32_t height) {
    Surface surface(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            surface.SetPixel(
                x, y,
                PackColor(static_cast<std::uint8_t>(x * 37), static_cast<std::uint8_t>(y * 53),
                          static_cast<std::uint8_t>(255 - x * y)));
        }
    }
    return surface;
}

// Loops over the size of got, so a picture that is too small would pass; callers check width and
// height first.
void ExpectSameBlock(const Surface& got, const Surface& expected, std::int32_t left,
                     std::int32_t top) {
    for (std::int32_t y = 0; y < got.Height(); ++y) {
        for (std::int32_t x = 0; x < got.Width(); ++x) {
            ASSERT_EQ(got.GetPixel(x, y), expected.GetPixel(left + x, top + y))
                << "pixel (" << x << ", " << y << ")";
        }
    }
}

TEST_F(PngFileTest, WholeSurfaceAndRectangleRoundTripExactly) {
    const Surface surface = Gradient(7, 5);
    WritePng(surface, PathOf("whole.png"));
    const Surface whole = ReadPng(PathOf("whole.png"));
    ASSERT_EQ(whole.Width(), 7);
    ASSERT_EQ(whole.Height(), 5);
    ExpectSameBlock(whole, surface, 0, 0);

    // The rectangle leaves out pixels on all four sides of the 7 by 5 surface, so ignoring any one
    // bound changes the result.
    WritePng(surface, PathOf("part.png"), 2, 1, 4, 3);
    const Surface part = ReadPng(PathOf("part.png"));
    ASSERT_EQ(part.Width(), 4);
    ASSERT_EQ(part.Height(), 3);
    ExpectSameBlock(part, surface, 2, 1);
}

// Transparent parts of a sheet must read as white, the sheet's colour for "transparent".
TEST_F(PngFileTest, AlphaIsCompositedOntoWhite) {
    // The middle pixel is black with alpha 0: it reads as white only if alpha is applied, not just
    // dropped. The last, opaque black, must stay black.
    const png_byte rgba[] = {200, 10, 20, 255, /**/ 0, 0, 0, 0, /**/ 0, 0, 0, 255};
    png_image image;
    // libpng's simplified API requires the structure to be zeroed and its version set before use.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 1;
    image.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&image, PathOf("alpha.png").c_str(), 0, rgba, 0, nullptr))
        << image.message;
    const Surface surface = ReadPng(PathOf("alpha.png"));
    EXPECT_EQ(surface.GetPixel(0, 0), PackColor(200, 10, 20));
    EXPECT_EQ(surface.GetPixel(1, 0), PackColor(255, 255, 255));
    EXPECT_EQ(surface.GetPixel(2, 0), PackColor(0, 0, 0));
}

TEST_F(PngFileTest, UnreadableFilesThrowNamingTheFile) {
    std::ofstream(PathOf("text.png")) << "this is not a picture\n";
    WritePng(Gradient(16, 16), PathOf("good.png"));
    {
        std::ifstream in(PathOf("good.png"), std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        // Half of the file still holds the whole 8-byte signature, so reading gets past that check
        // and fails later.
        std::ofstream(PathOf("cut.png"), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    }
    for (const std::string name : {"missing.png", "text.png", "cut.png"}) {
        const std::string path = PathOf(name);
        try {
            ReadPng(path);
            ADD_FAILURE() << "expected PngError for " << name;
        } catch (const PngError& error) {
            EXPECT_EQ(error.Path(), path);
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
            EXPECT_FALSE(error.Reason().empty());
        }
    }
}

TEST_F(PngFileTest, FailedWritesThrowNamingTheFile) {
    const Surface surface = Gradient(4, 4);
    struct Case {
        std::string path;
        std::int32_t left, top, width, height;
    };
    // On the 4 by 4 surface, left 1 plus width 4 reaches 5, one column too far. In the last case
    // left plus width does not fit in 32 bits, so a bounds check that simply adds them could be
    // fooled.
    const Case cases[] = {
        {PathOf("no/such/directory/out.png"), 0, 0, 4, 4},
        {PathOf("outside.png"), 1, 0, 4, 4},
        {PathOf("negative.png"), -1, 0, 2, 2},
        {PathOf("empty.png"), 0, 0, 0, 4},
        {PathOf("huge.png"), INT32_MAX, INT32_MAX, INT32_MAX, 1},
    };
    for (const Case& c : cases) {
        try {
            WritePng(surface, c.path, c.left, c.top, c.width, c.height);
            ADD_FAILURE() << "expected PngError for " << c.path;
        } catch (const PngError& error) {
            EXPECT_EQ(error.Path(), c.path);
            EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos) << error.what();
        }
        EXPECT_FALSE(fs::exists(c.path)) << c.path;
    }
    EXPECT_THROW(WritePng(Surface(0, 0), PathOf("nothing.png")), PngError);
}

std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Writes that fail part way, as on a full disk: a file size limit makes them fail in the final
// flush (a small picture, still buffered) or in a write (a large one). The old picture stays
// whole and nothing is left beside it; without one, no file is left at all.
TEST_F(PngFileTest, AWriteThatFailsPartWayKeepsTheOldPicture) {
    const std::int32_t sizes[] = {4, 512};
    const std::string path = PathOf("limited.png");
    WritePng(Gradient(3, 3), PathOf("old.png"));
    const std::string old = Contents(PathOf("old.png"));
    for (const bool oldPicture : {true, false}) {
        for (const std::int32_t size : sizes) {
            SCOPED_TRACE("picture of " + std::to_string(size) + " by " + std::to_string(size) +
                         (oldPicture ? " over an old one" : ""));
            // Clears what the round before left, because copy_file fails when its target exists.
            fs::remove(path);
            if (oldPicture) {
                fs::copy_file(PathOf("old.png"), path);
            }
            std::string message;
            {
                // Any PNG exceeds 16 bytes, as its signature and header chunk alone take 33. The
                // message is checked after this block, since test output sent to a file would fall
                // under the limit too.
                const ScopedFileSizeLimit limit(16);
                try {
                    WritePng(Gradient(size, size), path);
                } catch (const PngError& error) {
                    message = error.what();
                }
            }
            EXPECT_EQ(message, path + ": cannot write PNG: File too large");
            EXPECT_EQ(fs::exists(path), oldPicture);
            if (oldPicture) {
                EXPECT_EQ(Contents(path), old);
            }
            std::size_t files = 0;
            for (const auto& entry : fs::directory_iterator(directory)) {
                // Adds 1 for each entry except old.png, so a leftover temporary file under any
                // name is counted.
                files += entry.path().filename() != "old.png";
            }
            EXPECT_EQ(files, oldPicture ? 1u : 0u) << "a part was left beside " << path;
        }
    }
    // A sound write replaces the old picture, keeping its mode.
    fs::copy_file(PathOf("old.png"), path);
    // An owner-only mode differs from what a usual umask gives a new file, so a mode that was not
    // carried over shows up.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    WritePng(Gradient(5, 5), path);
    EXPECT_EQ(ReadPng(path).Width(), 5);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A device is written through, never replaced.
TEST_F(PngFileTest, ADeviceIsWrittenThrough) {
    try {
        WritePng(Gradient(4, 4), "/dev/full");
        ADD_FAILURE() << "expected PngError";
    } catch (const PngError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "/dev/full: cannot write PNG: No space left on device");
    }
    // Putting a finished file in the device's place would have left a regular file here.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    WritePng(Gradient(4, 4), "/dev/null");
}

}  // namespace
}  // namespace nimbrel
