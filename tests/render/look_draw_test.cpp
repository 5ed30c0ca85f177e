/*
 * Checks how an emitter's look settings reach the pixels. BlendComponent is tried first on bare
 * numbers, so a wrong blend rule shows up apart from any drawing. The later tests build an
 * emitter, set its look, draw it with DrawParticles onto a small Surface and read the pixels back,
 * either as colours or as a text figure. A new Surface is taken to be black, which both the
 * figures and the blends over an unfilled surface depend on. All look settings have to be in place
 * before the draw call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <nimbrel/engine/emitter.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/particle_drawing.h>
#include <nimbrel/render/pixel_blend.h>
#include "tests/render/emitter_fixture.h"

namespace nimbrel {
namespace {

// The pixels of surface that are not black, as text rows of '#' and '.'.
std::vector<std::string> Figure(const Surface& surface) {
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < surface.Height(); ++y) {
        std::string row;
        for (std::int32_t x = 0; x < surface.Width(); ++x) {
            // Black is the background here, so a particle drawn in black would read as '.'. Tests
            // that use figures therefore draw in white or in sheet colours such as (1, 2, 3),
            // which still count as '#'.
            row += surface.GetPixel(x, y) == PackColor(0, 0, 0) ? '.' : '#';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(BlendModes, CombineEachComponentByTheirIntegerRules) {
    struct Case {
        BlendMode mode;
        // One colour component at a time: c is the particle's, a its alpha and u the one already
        // on the surface, all from 0 to 255.
        std::uint32_t c, a, u;
        std::uint32_t expected;
    };
    // Every division drops its fraction, so the expected values depend on where the rule divides.
    // Average of 0 and 255 gives 127, and Screen of 128 over 100 takes 155 * 127 / 255 = 77 from
    // 255, leaving 178. The rows with alpha 0 or 255 pin the ends, where rounding must not shift a
    // colour by one.
    const Case cases[] = {
        {BlendMode::Replace, 77, 0, 200, 77},
        {BlendMode::Average, 100, 0, 51, 75},  // alpha plays no part
        {BlendMode::Average, 0, 255, 255, 127},
        {BlendMode::Add, 200, 255, 100, 255},  // saturates
        {BlendMode::Add, 100, 128, 50, 100},   // 50 + 12800 / 255
        {BlendMode::Add, 255, 0, 9, 9},
        {BlendMode::Alpha, 200, 64, 100, 125},  // (12800 + 19100) / 255 = 125.1
        {BlendMode::Alpha, 200, 255, 100, 200},
        {BlendMode::Alpha, 200, 0, 100, 100},
        {BlendMode::Alpha, 255, 254, 255, 255},     // equal colours stay, whatever the alpha
        {BlendMode::Multiply, 128, 255, 200, 100},  // 200 * 128 / 255
        {BlendMode::Multiply, 0, 0, 200, 200},      // no alpha: no change
        {BlendMode::Multiply, 0, 128, 200, 99},     // 200 * ((255 * 127) / 255) / 255
        {BlendMode::Screen, 128, 255, 100, 178},    // 255 - 155 * 127 / 255
        {BlendMode::Screen, 255, 255, 3, 255},
        {BlendMode::Screen, 200, 0, 60, 60},
        {BlendMode::Premultiplied, 100, 128, 200, 199},  // 100 + 200 * 127 / 255
        {BlendMode::Premultiplied, 200, 10, 250, 255},   // saturates
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, BlendComponent(c.mode, c.c, c.a, c.u))
            << static_cast<int>(c.mode) << ": " << c.c << " alpha " << c.a << " over " << c.u;
    }
}

TEST(ParticleDrawLook, BlendSwitchPicksTheModeAndTheDefaultsDrawAsBefore) {
    // The position 1.5 truncates to pixel 1, the middle of the three, which leaves a neighbour on
    // each side to show stray writes. Start and end colours are equal so that age cannot affect
    // the result.
    auto emitter = EmitterWith({ParticleAt(1.5f, 0.0f)});
    emitter->SetStartColor(200, 100, 0);
    emitter->SetEndColor(200, 100, 0);
    emitter->Lifetime() = 10;
    emitter->SetAlphaCurve(LifeCurve{{0.0f, 0.5f}});  // alpha 127
    struct Case {
        bool blend;
        std::optional<BlendMode> mode;
        PackedColor expected;
    };
    const PackedColor under = PackColor(100, 100, 100);
    // The order of the rows matters: one emitter serves them all and a chosen mode stays set, so
    // the rows without a mode must come before the first that sets one. The rows with the switch
    // off expect the full colour although the alpha is 127, so neither mode nor alpha counts
    // there.
    const Case cases[] = {
        {false, std::nullopt, PackColor(200, 100, 0)},
        {true, std::nullopt, PackColor(150, 100, 50)},  // the classic average
        {false, BlendMode::Add, PackColor(200, 100, 0)},
        {true, BlendMode::Add, PackColor(199, 149, 100)},   // 100 + 25400 / 255, 100 + 12700 / 255
        {true, BlendMode::Alpha, PackColor(149, 100, 50)},  // (25400 + 12800) / 255 ...
        {true, BlendMode::Replace, PackColor(200, 100, 0)},
    };
    for (const Case& c : cases) {
        if (c.mode) {
            emitter->SetBlendMode(*c.mode);
        }
        emitter->Blend() = c.blend;
        // A new surface for each row keeps one blend from becoming the background of the next.
        Surface surface(3, 1);
        surface.FillRect(0, 0, 3, 1, under);
        DrawParticles(*emitter, surface);
        EXPECT_EQ(c.expected, surface.GetPixel(1, 0));
        EXPECT_EQ(under, surface.GetPixel(0, 0));
        EXPECT_EQ(under, surface.GetPixel(2, 0));
    }
}

TEST(ParticleDrawLook, SquaresAndDiscsOfTheCurrentSize) {
    struct Case {
        float size;
        ParticleShape shape;
        std::vector<std::string> expected;
    };
    // The size is cut to whole pixels, so 2.5 draws 2 and 0.9 draws nothing. The box of n pixels
    // starts (n - 1) / 2, rounded down, before the particle's pixel: at pixel 2, size 4 covers
    // columns 1 to 4 and size 5 columns 0 to 4. The disc rows fit keeping pixels whose centre is
    // within half the size of the box's centre, so size 3 still fills its corners (1.41 against
    // 1.5) while size 4 loses them (2.12 against 2).
    const Case cases[] = {
        {1.0f, ParticleShape::Disc, {".....", ".....", "..#..", ".....", "....."}},
        {0.9f, ParticleShape::Square, {".....", ".....", ".....", ".....", "....."}},
        {2.5f, ParticleShape::Square, {".....", ".....", "..##.", "..##.", "....."}},
        {3.0f, ParticleShape::Square, {".....", ".###.", ".###.", ".###.", "....."}},
        {3.0f, ParticleShape::Disc, {".....", ".###.", ".###.", ".###.", "....."}},
        {4.0f, ParticleShape::Disc, {".....", "..##.", ".####", ".####", "..##."}},
        {5.0f, ParticleShape::Disc, {".###.", "#####", "#####", "#####", ".###."}},
        // Clipped at the surface's edges, and capped far beyond them.
        {1e9f, ParticleShape::Square, {"#####", "#####", "#####", "#####", "#####"}},
    };
    for (const Case& c : cases) {
        auto emitter = EmitterWith({ParticleAt(2.7f, 2.2f, 3)});
        emitter->SetStartColor(255, 255, 255);
        emitter->SetEndColor(255, 255, 255);
        emitter->Lifetime() = 10;
        // A curve with a single key has the same value at every age, so the age of 3 given above
        // plays no part.
        emitter->SetSizeCurve(LifeCurve{{0.0f, c.size}});
        emitter->SetShape(c.shape);
        Surface surface(5, 5);
        DrawParticles(*emitter, surface);
        EXPECT_EQ(c.expected, Figure(surface)) << c.size;
    }
    // The size follows the curve over the particle's own life.
    auto emitter = EmitterWith({ParticleAt(2.0f, 2.0f, 5)});
    // The end colour can stay unset: half-way from 255 to any end value is at least 127, so the
    // figure still sees the particle.
    emitter->SetStartColor(255, 255, 255);
    emitter->Lifetime() = 10;
    emitter->SetSizeCurve(LifeCurve{{0.0f, 1.0f}, {1.0f, 5.0f}});
    // Age 5 of 10 is half-way from 1 to 5, and 0.5 is exact in binary, which allows comparing
    // floats for equality.
    EXPECT_EQ(3.0f, emitter->ParticleSize(0));
    Surface surface(5, 5);
    DrawParticles(*emitter, surface);
    EXPECT_EQ((std::vector<std::string>{".....", ".###.", ".###.", ".###.", "....."}),
              Figure(surface));
}

TEST(ParticleDrawLook, QueriesGiveWhatIsDrawn) {
    auto emitter = EmitterWith({ParticleAt(0.0f, 0.0f, 2), ParticleAt(1.0f, 0.0f, 8)});
    emitter->Lifetime() = 8;
    emitter->SetColorGradient(ColorGradient{{0.0f, {0, 0, 0, 255}}, {1.0f, {80, 160, 240, 0}}});
    // The fraction is 2 / 8 = 0.25. The offset from the first key is truncated, not the final
    // value: alpha falls by 63.75, cut to 63, giving 192, where truncating 191.25 would give 191.
    EXPECT_EQ((RgbaColor{20, 40, 60, 192}), emitter->ParticleColor(0));  // 255 - 63
    EXPECT_EQ(192, emitter->ParticleAlpha(0));
    EXPECT_EQ((RgbaColor{80, 160, 240, 0}), emitter->ParticleColor(1));
    // Only live slots can be asked.
    EXPECT_THROW(emitter->ParticleColor(2), std::out_of_range);
    // Two particles are live, so -1 and 2 are the nearest indices outside the range on either
    // side.
    EXPECT_THROW(emitter->ParticleSize(-1), std::out_of_range);
    EXPECT_THROW(emitter->ParticleLifetime(2), std::out_of_range);
    emitter->Blend() = true;
    emitter->SetBlendMode(BlendMode::Alpha);
    Surface surface(2, 1);
    DrawParticles(*emitter, surface);
    // Over black: c * a / 255.
    EXPECT_EQ(PackColor(20 * 192 / 255, 40 * 192 / 255, 60 * 192 / 255), surface.GetPixel(0, 0));
    // The second particle has reached the last key with alpha 0, so its colour (80, 160, 240) must
    // leave no trace.
    EXPECT_EQ(PackColor(0, 0, 0), surface.GetPixel(1, 0));
}

// Passed as the deleter with each OwnedSurface below. It has to match the plain new that creates
// those surfaces.
void DeleteSurface(Surface* surface) {
    delete surface;
}

TEST(ParticleDrawLook, SpriteCellsTakeAChosenModeThroughTheirMask) {
    // A 2 by 1 cell: a red pixel, and a transparent one by the mask.
    auto make = [] {
        auto emitter = EmitterWith({ParticleAt(0.0f, 0.0f, 0, Vector2(1.0f, 0.0f))});
        emitter->Lifetime() = 10;
        auto sheet = OwnedSurface(new Surface(2, 1), &DeleteSurface);
        sheet->SetPixel(0, 0, PackColor(200, 0, 0));
        // White under the transparent part of the mask would be plain to see if the mask were
        // ignored.
        sheet->SetPixel(1, 0, PackColor(255, 255, 255));
        auto mask = OwnedSurface(new Surface(2, 1), &DeleteSurface);
        mask->SetPixel(1, 0, PackColor(255, 255, 255));
        emitter->Sheet() = SpriteSheet(std::move(sheet), std::move(mask), 2, 1, 1, 1);
        emitter->SetUseImage(true);
        emitter->Blend() = true;
        return emitter;
    };
    const PackedColor under = PackColor(100, 50, 10);
    {
        // No mode chosen: the masked copy, blend switch or not.
        auto emitter = make();
        Surface surface(2, 1);
        surface.FillRect(0, 0, 2, 1, under);
        DrawParticles(*emitter, surface);
        // Averaging would have given (150, 25, 5), so this tells the copy apart from the classic
        // average used for plain pixels.
        EXPECT_EQ(PackColor(200, 0, 0), surface.GetPixel(0, 0));
        EXPECT_EQ(under, surface.GetPixel(1, 0));
    }
    {
        auto emitter = make();
        emitter->SetBlendMode(BlendMode::Add);
        emitter->SetAlphaCurve(LifeCurve{{0.0f, 0.5f}});
        Surface surface(2, 1);
        surface.FillRect(0, 0, 2, 1, under);
        DrawParticles(*emitter, surface);
        // Alpha is 127, so red gains 200 * 127 / 255 = 99 and becomes 199. The sheet's zero green
        // and blue add nothing.
        EXPECT_EQ(PackColor(100 + 200 * 127 / 255, 50, 10), surface.GetPixel(0, 0));
        EXPECT_EQ(under, surface.GetPixel(1, 0));
    }
}

TEST(ParticleDrawLook, ACellFarLargerThanItsSheetBlendsOnlyWhatBothHold) {
    // Cells of 2^31 - 1 pixels on a 2 by 1 sheet: the sheet's two pixels are all that take part.
    auto emitter = EmitterWith({ParticleAt(1.0f, 0.0f, 0, Vector2(1.0f, 0.0f))});
    // The cell starts at column 1, so its right edge, 1 + 2147483647, does not fit in 32 bits.
    // Code that clips by adding position and cell size must not let that sum overflow.
    emitter->Lifetime() = 10;
    auto sheet = OwnedSurface(new Surface(2, 1), &DeleteSurface);
    sheet->SetPixel(0, 0, PackColor(10, 20, 30));
    sheet->SetPixel(1, 0, PackColor(1, 2, 3));
    emitter->Sheet() = SpriteSheet(std::move(sheet), OwnedSurface(nullptr, &DeleteSurface),
                                   2147483647, 2147483647, 1, 1);
    emitter->SetUseImage(true);
    emitter->SetBlendMode(BlendMode::Add);
    emitter->Blend() = true;
    Surface surface(4, 2);
    DrawParticles(*emitter, surface);
    EXPECT_EQ((std::vector<std::string>{".##.", "...."}), Figure(surface));
    // Adding at full alpha over black gives the sheet's own colours, which shows that each sheet
    // pixel landed in its own column.
    EXPECT_EQ(PackColor(10, 20, 30), surface.GetPixel(1, 0));
    EXPECT_EQ(PackColor(1, 2, 3), surface.GetPixel(2, 0));
}

}  // namespace
}  // namespace nimbrel
