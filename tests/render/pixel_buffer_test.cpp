/*
 * Checks PixelBuffer, which draws into memory supplied by the caller, in three stages. First the
 * constructor must refuse sizes, pitches and formats that do not fit, then a single pixel must be
 * stored as the right 32-bit word for each format. Last, the same emitter is drawn onto a Surface
 * and into a buffer of every format, and the pictures must match pixel for pixel. That last test
 * fills and reads its buffers with SetPixel and GetPixel, so it relies on what the second one
 * establishes. Filler bytes around the pixels reveal writes to places that should stay untouched.
 */
#include <nimbrel/render/pixel_buffer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/life_curve.h>
#include <nimbrel/engine/particle_look.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/particle_drawing.h>
#include "tests/render/emitter_fixture.h"

namespace nimbrel {
namespace {

// The comparison of drawings runs over this list, so a format left out of it is not compared with
// the Surface.
constexpr PixelFormat kFormats[] = {PixelFormat::RGBA8888, PixelFormat::BGRA8888,
                                    PixelFormat::ARGB8888, PixelFormat::RGB888};

// The switch has no default, which lets compilers that check enum switches warn when a format is
// added without a name. The "?" is for values outside the enum.
const char* NameOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::RGBA8888:
            return "RGBA8888";
        case PixelFormat::BGRA8888:
            return "BGRA8888";
        case PixelFormat::ARGB8888:
            return "ARGB8888";
        case PixelFormat::RGB888:
            return "RGB888";
    }
    return "?";
}

// Copying with memcpy avoids an unaligned or wrongly typed read. The word is in the machine's own
// byte order, so expected values compare as numbers. The caller must leave four bytes from offset
// on.
std::uint32_t WordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, sizeof word);
    return word;
}

TEST(PixelBufferTest, BadBuffersAreRefusedAndLeftUntouched) {
    struct Case {
        const char* what;
        bool nullPixels;
        std::size_t size;
        std::int32_t width, height, pitch;
        PixelFormat format;
    };
    // 4 by 3 pixels with 20-byte rows need 2 * 20 + 16 = 56 bytes.
    const Case cases[] = {
        {"null pixels", true, 56, 4, 3, 20, PixelFormat::RGBA8888},
        {"zero width", false, 56, 0, 3, 20, PixelFormat::RGBA8888},
        {"negative height", false, 56, 4, -3, 20, PixelFormat::RGBA8888},
        {"pitch below a row", false, 56, 4, 3, 15, PixelFormat::RGBA8888},
        {"negative pitch", false, 56, 4, 3, -20, PixelFormat::RGBA8888},
        {"one byte short", false, 55, 4, 3, 20, PixelFormat::RGBA8888},
        {"size overflowing 32 bits", false, 56, 1 << 20, 1 << 20, 1 << 22, PixelFormat::RGBA8888},
        {"unknown format", false, 56, 4, 3, 20, static_cast<PixelFormat>(4)},
    };
    // In the overflow row the size needed is 2^42 bytes, which is 0 modulo 2^32: calculated in 32
    // bits it would seem to fit into 56. The unknown format is the value 4, just past the four
    // named ones, so that row has to change if a format ever takes that value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The array is longer than any size passed in, so a write just past the stated end would
        // also disturb the filler.
        std::vector<std::uint8_t> bytes(64, 0xA5);
        EXPECT_THROW(PixelBuffer(c.nullPixels ? nullptr : bytes.data(), c.size, c.width, c.height,
                                 c.pitch, c.format),
                     std::invalid_argument);
        EXPECT_EQ(bytes, std::vector<std::uint8_t>(64, 0xA5));
    }
    // The last row needs no padding after it.
    std::vector<std::uint8_t> bytes(56);
    // RGB888 has three components but still takes four bytes a pixel, so it needs the same 56
    // bytes.
    EXPECT_NO_THROW(PixelBuffer(bytes.data(), 56, 4, 3, 20, PixelFormat::RGB888));
}

TEST(PixelBufferTest, EachFormatStoresTheComponentsInItsOrder) {
    // The colour (0x11, 0x22, 0x33) over a pixel that held 0x5A5A5A5A.
    struct Case {
        PixelFormat format;
        std::uint32_t word;
    };
    const Case cases[] = {
        {PixelFormat::RGBA8888, 0x112233FFu},
        {PixelFormat::BGRA8888, 0x332211FFu},
        {PixelFormat::ARGB8888, 0xFF112233u},
        {PixelFormat::RGB888, 0x5A112233u},  // the padding byte is left as it was
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NameOf(c.format));
        // Two rows of 12 bytes: 8 for the two pixels and 4 of padding.
        std::vector<std::uint8_t> bytes(2 * 12, 0x5A);
        PixelBuffer buffer(bytes.data(), bytes.size(), 2, 2, 12, c.format);
        buffer.SetPixel(1, 1, PackColor(0x11, 0x22, 0x33));
        // Pixel (1, 1) starts one pitch and one pixel in, at byte 16, and takes bytes 16 to 19,
        // the range the loop below leaves out.
        EXPECT_EQ(WordAt(bytes, 12 + 4), c.word);
        // Reading back must give the plain colour in every format: neither the 0xFF alpha nor the
        // leftover 0x5A of RGB888 may leak into it.
        EXPECT_EQ(buffer.GetPixel(1, 1), PackColor(0x11, 0x22, 0x33));
        // Nothing else moved: the other pixels and the row padding.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (i < 16 || i >= 20) {
                EXPECT_EQ(bytes[i], 0x5A) << "byte " << i;
            }
        }
        // Outside the buffer: nothing is written, the invalid colour is read.
        buffer.SetPixel(2, 0, 0);
        // Without a bounds check, x = -1 in row 1 would fall on bytes 8 to 11, the padding of row
        // 0, and row 2 would start at byte 24, just past the end of the array.
        buffer.SetPixel(-1, 1, 0);
        buffer.SetPixel(0, 2, 0);
        EXPECT_EQ(WordAt(bytes, 0), 0x5A5A5A5Au);
        EXPECT_EQ(buffer.GetPixel(0, -1), kInvalidColor);
        EXPECT_EQ(buffer.GetPixel(2, 1), kInvalidColor);
    }
}

void DeleteSurface(Surface* surface) {
    delete surface;
}

// A sheet of 2 by 2 cells of 3 by 2 pixels, every pixel a colour of its own, and its mask:
// transparent (white) on the left column of every cell.
void AttachSheet(Emitter& emitter, bool withMask) {
    // The surfaces are filled first and moved into the sprite sheet at the end, after which these
    // local owners no longer hold them.
    auto sheet = OwnedSurface(new Surface(6, 4), &DeleteSurface);
    auto mask = OwnedSurface(withMask ? new Surface(6, 4) : nullptr, &DeleteSurface);
    for (std::int32_t y = 0; y < 4; ++y) {
        for (std::int32_t x = 0; x < 6; ++x) {
            const bool transparent = x % 3 == 0;
            // The largest values are 40 * 5 + 7 = 207 and 60 * 3 + 3 = 183, so no component wraps
            // and no two pixels share a colour. A wrong cell, row or column therefore changes the
            // picture.
            sheet->SetPixel(x, y,
                            transparent && withMask
                                ? PackColor(255, 255, 255)
                                : PackColor(static_cast<std::uint8_t>(40 * x + 7),
                                            static_cast<std::uint8_t>(60 * y + 3), 0x81));
            // Without a mask the surface pointer is null, so it must not be written through.
            if (withMask) {
                mask->SetPixel(x, y, transparent ? PackColor(255, 255, 255) : 0);
            }
        }
    }
    emitter.Sheet() = SpriteSheet(std::move(sheet), std::move(mask), 3, 2, 2, 2);
    emitter.SetUseImage(true);
}

// A background with a colour of its own in every pixel.
PackedColor Background(std::int32_t x, std::int32_t y) {
    // On the 9 by 7 picture red reaches at most 166 and blue goes no lower than 146, so nothing
    // wraps. Green alone tells the column and blue the row.
    return PackColor(static_cast<std::uint8_t>(17 * x + 5 * y), static_cast<std::uint8_t>(3 * x),
                     static_cast<std::uint8_t>(200 - 9 * y));
}

TEST(PixelBufferTest, DrawingGivesTheSurfacesColoursInEveryFormatAndMode) {
    constexpr std::int32_t kWidth = 9;
    constexpr std::int32_t kHeight = 7;
    // A row has 36 bytes of pixels in a pitch of 48, so code that took the width for the pitch
    // would put every row after the first in the wrong place.
    constexpr std::int32_t kPitch = kWidth * 4 + 12;  // padding after every row
    // Particles inside, on the edges, partly and wholly outside, two on one pixel, of several
    // ages and headings (sprite rows), with one position that has no pixel at all.
    const std::vector<Particle> particles = {
        ParticleAt(0.5f, 0.5f, 0, {1.0f, 0.0f}),    ParticleAt(8.9f, 6.2f, 40, {-1.0f, -1.0f}),
        ParticleAt(4.0f, 3.0f, 75, {0.0f, 1.0f}),   ParticleAt(4.7f, 3.1f, 99, {1.0f, 1.0f}),
        ParticleAt(-0.9f, 2.0f, 10, {0.0f, -1.0f}), ParticleAt(-2.0f, -1.0f, 20, {1.0f, -1.0f}),
        ParticleAt(7.5f, 5.5f, 60, {-1.0f, 0.0f}),  ParticleAt(9.0f, 1.0f, 5, {1.0f, 0.0f}),
        ParticleAt(1e30f, 2.0f, 5, {1.0f, 0.0f}),
    };
    // The rows below name just the members that differ from these defaults. Designated
    // initialisers must follow the order of declaration, so moving a member here means reordering
    // the rows too.
    struct Mode {
        const char* name;
        bool blend = false;
        std::optional<BlendMode> blendMode = std::nullopt;  // unset: the emitter's classic average
        bool sprite = false;
        bool mask = false;
        bool curves = false;  // an alpha curve and sizes of 1 to 4 pixels
        ParticleShape shape = ParticleShape::Square;
        bool figures = false;  // smooth edges, turned along the velocity, streaked
    };
    const Mode modes[] = {
        {.name = "pixels"},
        {.name = "pixels, averaged", .blend = true},
        {.name = "squares, replaced", .curves = true},
        {.name = "squares, averaged",
         .blend = true,
         .blendMode = BlendMode::Average,
         .curves = true},
        {.name = "discs, added",
         .blend = true,
         .blendMode = BlendMode::Add,
         .curves = true,
         .shape = ParticleShape::Disc},
        {.name = "discs, alpha over",
         .blend = true,
         .blendMode = BlendMode::Alpha,
         .curves = true,
         .shape = ParticleShape::Disc},
        {.name = "sprites", .sprite = true},
        {.name = "sprites through a mask", .sprite = true, .mask = true},
        {.name = "sprites, added",
         .blend = true,
         .blendMode = BlendMode::Add,
         .sprite = true,
         .curves = true},
        {.name = "sprites through a mask, alpha over",
         .blend = true,
         .blendMode = BlendMode::Alpha,
         .sprite = true,
         .mask = true,
         .curves = true},
        {.name = "pixels, multiplied", .blend = true, .blendMode = BlendMode::Multiply},
        {.name = "soft discs, screened",
         .blend = true,
         .blendMode = BlendMode::Screen,
         .curves = true,
         .shape = ParticleShape::SoftDisc},
        {.name = "streaks, premultiplied",
         .blend = true,
         .blendMode = BlendMode::Premultiplied,
         .curves = true,
         .figures = true},
        {.name = "streaked discs, replaced",
         .curves = true,
         .shape = ParticleShape::Disc,
         .figures = true},
    };
    for (const Mode& mode : modes) {
        // A new emitter for each mode, since settings such as the blend mode, the curves and the
        // sheet would otherwise carry over into the next one.
        auto emitter = EmitterWith(particles);
        emitter->SetStartColor(10, 250, 0);
        emitter->SetEndColor(250, 0, 130);
        emitter->Lifetime() = 100;
        emitter->Blend() = mode.blend;
        if (mode.blendMode) {
            emitter->SetBlendMode(*mode.blendMode);
        }
        if (mode.curves) {
            emitter->SetAlphaCurve(LifeCurve{{0.0f, 1.0f}, {1.0f, 0.2f}});
            // The sizes differ from particle to particle: age 0 gives 1, age 40 gives 1 + 3.5 *
            // 0.4 = 2.4 and age 99 gives 4.465.
            emitter->SetSizeCurve(LifeCurve{{0.0f, 1.0f}, {1.0f, 4.5f}});
        }
        emitter->SetShape(mode.shape);
        if (mode.figures) {
            emitter->SetEdges(EdgeMode::Smooth);
            emitter->SetOrientation(Orientation::Velocity);
            emitter->SetStreak(1.5f);
        }
        if (mode.sprite) {
            AttachSheet(*emitter, mode.mask);
        }
        // The Surface picture is drawn once and serves as the reference for all four formats.
        Surface surface(kWidth, kHeight);
        for (std::int32_t y = 0; y < kHeight; ++y) {
            for (std::int32_t x = 0; x < kWidth; ++x) {
                surface.SetPixel(x, y, Background(x, y));
            }
        }
        DrawParticles(*emitter, surface);
        for (const PixelFormat format : kFormats) {
            SCOPED_TRACE(std::string(mode.name) + ", " + NameOf(format));
            // The filler covers the padding and, for RGB888, also the unused byte of each pixel,
            // which the comparison by colour must not notice.
            std::vector<std::uint8_t> bytes(kPitch * kHeight, 0xC3);
            PixelBuffer buffer(bytes.data(), bytes.size(), kWidth, kHeight, kPitch, format);
            for (std::int32_t y = 0; y < kHeight; ++y) {
                for (std::int32_t x = 0; x < kWidth; ++x) {
                    // Blending reads the pixels below, so the buffer needs the same background as
                    // the reference before anything is drawn.
                    buffer.SetPixel(x, y, Background(x, y));
                }
            }
            DrawParticles(*emitter, buffer);
            int changed = 0;
            for (std::int32_t y = 0; y < kHeight; ++y) {
                for (std::int32_t x = 0; x < kWidth; ++x) {
                    EXPECT_EQ(buffer.GetPixel(x, y), surface.GetPixel(x, y))
                        << "pixel (" << x << ", " << y << ")";
                    // Counting on the reference is enough, because the line above already demands
                    // that the buffer equals it.
                    changed += surface.GetPixel(x, y) != Background(x, y) ? 1 : 0;
                }
                for (std::int32_t i = kWidth * 4; i < kPitch; ++i) {
                    EXPECT_EQ(bytes[y * kPitch + i], 0xC3) << "padding of row " << y;
                }
            }
            // Two blank pictures would also match, so a minimum is required. Plain pixels give
            // exactly 5: nine particles, less three without a pixel on the surface and one sharing
            // pixel (4, 3). Changing the particle list can therefore break this bound.
            EXPECT_GE(changed, 5) << "too few pixels drawn to tell anything";
        }
    }
}

}  // namespace
}  // namespace nimbrel
