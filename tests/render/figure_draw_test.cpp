/*
 * Checks how particles become pixels: the weight a figure gives at an offset, whole frames drawn
 * onto small black surfaces, and the per-particle traits, gradients and sprites that feed the
 * drawing. Most tests build an emitter holding known particle records, set its look, call
 * DrawParticles and compare pixels with values worked out by hand. The variation tests instead let
 * the emitter emit, because they check the random draws themselves. Those draws come from a
 * sequence kept per thread, so tests that depend on its position run in a new thread.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/random_range.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/particle_drawing.h>
#include <nimbrel/render/particle_figure.h>
#include "tests/render/emitter_fixture.h"

namespace nimbrel {
namespace {

// Turns a surface into rows of text so that a failed comparison shows the picture. Only exact
// black becomes a dot, so even the faintest drawn pixel counts as a mark.
std::vector<std::string> Figure(const Surface& surface) {
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < surface.Height(); ++y) {
        std::string row;
        for (std::int32_t x = 0; x < surface.Width(); ++x) {
            row += surface.GetPixel(x, y) == PackColor(0, 0, 0) ? '.' : '#';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(FigureWeight, FollowsEachShapesRule) {
    // Cosine and sine of an eighth of a turn are equal, so this one value serves as both axis
    // components.
    const double diagonal = std::sqrt(0.5);
    struct Case {
        const char* name;
        ParticleShape shape;
        EdgeMode edges;
        // The axis is a unit vector along the figure's length, and dx, dy is the offset from the
        // figure's centre to the sampled point.
        double axisCos, axisSin, halfLength, halfWidth, dx, dy;
        double expected;
    };
    // Soft weights are (1 - q)^2, with q the squared offset in units of the half sizes: 2 of 4
    // gives q = 0.25 and 0.5625. Smooth edges fall through 0.5 on the boundary, and a square
    // multiplies its two sides: 0.5 across x and 0.25 at 2.25 across y give 0.125. For the turned
    // corner, 2.7 projects to about 1.91 on both axes, inside the half size of 2.
    const Case cases[] = {
        {"soft centre", ParticleShape::SoftDisc, EdgeMode::Hard, 1, 0, 4, 4, 0, 0, 1.0},
        {"soft halfway", ParticleShape::SoftDisc, EdgeMode::Hard, 1, 0, 4, 4, 2, 0, 0.5625},
        {"soft rim", ParticleShape::SoftDisc, EdgeMode::Hard, 1, 0, 4, 4, 0, 4, 0.0},
        {"soft stretched", ParticleShape::SoftDisc, EdgeMode::Hard, 1, 0, 8, 4, 4, 0, 0.5625},
        {"hard square edge", ParticleShape::Square, EdgeMode::Hard, 1, 0, 2, 2, 2, -2, 1.0},
        {"hard square out", ParticleShape::Square, EdgeMode::Hard, 1, 0, 2, 2, 2.1, 0, 0.0},
        {"smooth square edge", ParticleShape::Square, EdgeMode::Smooth, 1, 0, 2, 2, 2, 0, 0.5},
        {"smooth corner", ParticleShape::Square, EdgeMode::Smooth, 1, 0, 2, 2, 2, 2.25, 0.125},
        {"smooth disc rim", ParticleShape::Disc, EdgeMode::Smooth, 1, 0, 3, 3, 0, 3, 0.5},
        {"hard disc corner", ParticleShape::Disc, EdgeMode::Hard, 1, 0, 3, 3, 2.2, 2.2, 0.0},
        // Turned by a quarter: a long thin bar now stands upright.
        {"bar upright", ParticleShape::Square, EdgeMode::Hard, 0, 1, 4, 1, 0, 3.5, 1.0},
        {"bar crossways", ParticleShape::Square, EdgeMode::Hard, 0, 1, 4, 1, 3.5, 0, 0.0},
        // Turned by an eighth: the square's corner reaches along the axis.
        {"corner turned in", ParticleShape::Square, EdgeMode::Hard, diagonal, diagonal, 2, 2, 2.7,
         0, 1.0},
    };
    for (const Case& c : cases) {
        ParticleFigure figure;
        figure.shape = c.shape;
        figure.edges = c.edges;
        figure.axisCos = c.axisCos;
        figure.axisSin = c.axisSin;
        figure.halfLength = c.halfLength;
        figure.halfWidth = c.halfWidth;
        EXPECT_DOUBLE_EQ(c.expected, FigureWeight(figure, c.dx, c.dy)) << c.name;
    }
}

TEST(FigureDraw, SoftDiscFadesOutFromItsExactCentre) {
    auto emitter = EmitterWith({ParticleAt(5.0f, 5.0f)});
    emitter->Lifetime() = 10;
    emitter->SetStartColor(255, 255, 255);
    emitter->SetEndColor(255, 255, 255);
    // A single key keeps the size at 6 for any age, so the radius is 3 and the divisor of q is 9.
    emitter->SetSizeCurve(LifeCurve{{0.0f, 6.0f}});
    emitter->SetShape(ParticleShape::SoftDisc);
    // Adding white to a black surface leaves each channel equal to the alpha at that pixel, so the
    // weights can be read straight from the colours.
    emitter->SetBlendMode(BlendMode::Add);
    emitter->Blend() = true;
    Surface surface(10, 10);
    DrawParticles(*emitter, surface);
    // (5, 5)'s centre is 0.5, 0.5 off: q = 0.5 / 9, weight (1 - q)^2 = 0.892, alpha 227.
    EXPECT_EQ(PackColor(227, 227, 227), surface.GetPixel(5, 5));
    // Mirror images about the exact centre 5.0 match; the fall-off is steady outward.
    EXPECT_EQ(surface.GetPixel(5, 5), surface.GetPixel(4, 4));
    EXPECT_EQ(surface.GetPixel(6, 3), surface.GetPixel(3, 6));
    EXPECT_LT(RedOf(surface.GetPixel(6, 5)), RedOf(surface.GetPixel(5, 5)));
    EXPECT_LT(RedOf(surface.GetPixel(7, 5)), RedOf(surface.GetPixel(6, 5)));
    EXPECT_EQ(PackColor(0, 0, 0), surface.GetPixel(2, 2));  // outside the disc's radius of 3
}

TEST(FigureDraw, StreakStretchesAlongTheVelocityAndRotationTurnsBySpinTimesAge) {
    {
        auto emitter = EmitterWith({ParticleAt(5.0f, 3.0f, 0, Vector2(0.0f, 2.0f))});
        emitter->Lifetime() = 10;
        emitter->SetStartColor(255, 0, 0);
        emitter->SetSizeCurve(LifeCurve{{0.0f, 2.0f}});
        emitter->SetStreak(2.0f);  // length 2 + 2 * 2 = 6, upright
        Surface surface(10, 8);
        DrawParticles(*emitter, surface);
        // Centred on (5, 3), the width of 2 fills columns 4 and 5, and the length of 6 fills rows
        // 0 to 5.
        EXPECT_EQ(
            (std::vector<std::string>{"....##....", "....##....", "....##....", "....##....",
                                      "....##....", "....##....", "..........", ".........."}),
            Figure(surface));
    }
    // A square of side 5 turned by an eighth, once at emission and once by spin over two steps.
    const auto turned = [](float rotation, float spin, std::int32_t age) {
        auto emitter = EmitterWith({ParticleAt(5.0f, 4.0f, age)});
        emitter->Lifetime() = 10;
        emitter->SetStartColor(255, 0, 0);
        emitter->SetSizeCurve(LifeCurve{{0.0f, 5.0f}});
        ParticleVariation variation;
        variation.rotation = VariationBand{rotation, rotation};
        variation.spin = VariationBand{spin, spin};
        emitter->SetVariation(variation);
        // The fixture emitted its particle before the variation was set, so the traits are written
        // by hand. SetVariation has to come first: without any band, TraitsData is null.
        emitter->TraitsData()[0] = ParticleTraits{1.0f, 1.0f, rotation, spin, 0.0f, 0.0f};
        Surface surface(10, 8);
        DrawParticles(*emitter, surface);
        return Figure(surface);
    };
    // The half diagonal is 2.5 * 1.414 = 3.54, and a pixel is filled when its centre's x and y
    // distances from (5, 4) add up to no more than that. In row 1, column 4 gives 0.5 + 2.5 = 3
    // and is filled, while column 3 gives 4 and is not.
    const std::vector<std::string> diamond = turned(0.7853982f, 0.0f, 0);
    EXPECT_EQ((std::vector<std::string>{"..........", "....##....", "...####...", "..######..",
                                        "..######..", "...####...", "....##....", ".........."}),
              diamond);
    // A spin of 0.3926991 over an age of 2 gives the same angle, 0.7853982.
    EXPECT_EQ(diamond, turned(0.0f, 0.3926991f, 2));
}

TEST(Variation, EachBandDrawsOnceInItsOrderAndNoBandDrawsNothing) {
    // Each fresh thread replays the random sequence from its start.
    ParticleTraits drawn;
    std::int32_t nextAfterEmit = 0;
    // The join comes before the results are read, so the captured locals are complete by then.
    std::thread([&] {
        SpotEmitter emitter("varied", 1, 0);
        emitter.Lifetime() = 10;
        ParticleVariation variation;
        variation.size = VariationBand{0.5f, 1.5f};
        variation.spin = VariationBand{-0.1f, 0.1f};
        emitter.SetVariation(variation);
        emitter.Emit();
        drawn = emitter.Traits(0);
        nextAfterEmit = NextRandomDraw();
    }).join();
    ParticleTraits expected;
    std::int32_t expectedNext = 0;
    std::thread([&] {
        // The result is dropped on purpose: emission takes this draw before those of the bands,
        // and skipping it here would shift the later values.
        RandomRange(0.0f, 6.283186f);  // the angle
        expected.size = RandomRange(0.5f, 1.5f);
        expected.spin = RandomRange(-0.1f, 0.1f);
        expectedNext = NextRandomDraw();
    }).join();
    EXPECT_EQ(expected.size, drawn.size);
    EXPECT_EQ(expected.spin, drawn.spin);
    EXPECT_EQ(0.0f, drawn.rotation);
    EXPECT_EQ(1.0f, drawn.alpha);
    // An equal next draw shows that emission took three draws and that the bands left unset took
    // none.
    EXPECT_EQ(expectedNext, nextAfterEmit);

    std::thread([&] {
        SpotEmitter emitter("plain", 1, 0);
        emitter.Lifetime() = 10;
        emitter.SetVariation(ParticleVariation{});
        emitter.Emit();
        // With no bands there is no trait storage, yet Traits still answers with neutral factors
        // of 1.
        EXPECT_EQ(nullptr, emitter.TraitsData());
        EXPECT_EQ(1.0f, emitter.Traits(0).size);
        EXPECT_EQ(18467, NextRandomDraw());  // only the angle's draw, 41, was taken
    }).join();
}

TEST(Variation, TraitsAreSavedAndRestoredWithTheParticles) {
    SpotEmitter emitter("varied", 8, 0);
    emitter.Lifetime() = 100;
    emitter.EmitCount() = 3;
    ParticleVariation variation;
    variation.size = VariationBand{0.5f, 1.5f};
    variation.spin = VariationBand{-0.1f, 0.1f};
    emitter.SetVariation(variation);
    emitter.Emit();
    const std::vector<std::uint8_t> saved = emitter.SaveState();
    // Held by value, since the slot it comes from is overwritten below.
    const ParticleTraits second = emitter.Traits(1);
    emitter.Emit();
    emitter.RemoveParticle(1);  // the last particle's traits move into slot 1
    // Guards the test: if slot 1 still held the old size, the checks after the restore would prove
    // nothing.
    ASSERT_NE(second.size, emitter.Traits(1).size);
    emitter.RestoreState(saved);
    ASSERT_EQ(3, emitter.ParticleCount());
    EXPECT_EQ(second.size, emitter.Traits(1).size);
    EXPECT_EQ(second.spin, emitter.Traits(1).spin);
    // A state saved without variation does not fit an emitter with it.
    SpotEmitter plain("plain", 8, 0);
    plain.Lifetime() = 100;
    EXPECT_ANY_THROW(emitter.RestoreState(plain.SaveState()));
}

TEST(Variation, SecondGradientMixesPerParticleAndFactorsScale) {
    auto emitter = EmitterWith({ParticleAt(0.0f, 0.0f), ParticleAt(1.0f, 0.0f)});
    emitter->Lifetime() = 10;
    emitter->SetColorGradient(ColorGradient{{0.0f, {0, 0, 0, 255}}});
    emitter->SetSecondGradient(ColorGradient{{0.0f, {200, 100, 51, 255}}});
    ParticleVariation variation;
    variation.colorMix = VariationBand{0.0f, 1.0f};
    variation.alpha = VariationBand{0.0f, 1.0f};
    emitter->SetVariation(variation);
    emitter->TraitsData()[0] = ParticleTraits{1.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.0f};
    emitter->TraitsData()[1] = ParticleTraits{1.0f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f};
    const ParticleTraits& first = emitter->TraitsData()[0];
    // A mix of 0.5 lies halfway between the gradients, and fractions are cut off: 51 * 0.5 = 25.5
    // gives 25.
    EXPECT_EQ((RgbaColor{100, 50, 25, 255}), emitter->Look().VariedColorAt({}, {}, 0, 10, first));
    // A mix of 1 takes the second gradient whole, and the alpha factor of 0.5 turns 255 into 127.
    EXPECT_EQ((RgbaColor{200, 100, 51, 127}),
              emitter->Look().VariedColorAt({}, {}, 0, 10, emitter->TraitsData()[1]));
}

TEST(DrawOrderAndFeeders, OrderPicksWhichParticleEndsOnTopAndFeedersDrawNothing) {
    // Slot 0 is the older; the ramp makes young red and old blue.
    const auto draw = [](std::optional<DrawOrder> order, bool drawn) {
        auto emitter = EmitterWith(
            {ParticleAt(0.0f, 0.0f, 9), ParticleAt(0.0f, 0.0f, 0), ParticleAt(0.0f, 0.0f, 5)});
        emitter->Lifetime() = 9;
        emitter->SetStartColor(255, 0, 0);
        emitter->SetEndColor(0, 0, 255);
        if (order) {
            emitter->SetDrawOrder(*order);
        }
        emitter->SetDrawn(drawn);
        Surface surface(1, 1);
        DrawParticles(*emitter, surface);
        return surface.GetPixel(0, 0);
    };
    EXPECT_EQ(draw(std::nullopt, true), draw(DrawOrder::Pool, true));
    // At age 5 of 9 the ramp has moved by 255 * 5 / 9 = 141 in whole numbers, so red is 255 - 141
    // = 114 and blue is 141.
    EXPECT_EQ(PackColor(114, 0, 141), draw(DrawOrder::Pool, true));  // the last slot, age 5
    EXPECT_EQ(PackColor(255, 0, 0), draw(DrawOrder::OldestFirst, true));
    EXPECT_EQ(PackColor(0, 0, 255), draw(DrawOrder::NewestFirst, true));
    EXPECT_EQ(PackColor(0, 0, 0), draw(DrawOrder::OldestFirst, false));
}

// Given to each OwnedSurface as its deleter, to match the plain new that makes the sheet.
void DeleteSurface(Surface* surface) {
    delete surface;
}

TEST(TexturedSprites, ScaleTintAnchorAndPickTheirColumn) {
    // Three frames of 2 by 2 cells: frame f's texels are (100 + 50 f, texel index * 40, 0).
    const auto make = [](SpriteLook sprite, std::int32_t age) {
        auto emitter = EmitterWith({ParticleAt(4.0f, 4.0f, age)});
        emitter->Lifetime() = 30;
        auto sheet = OwnedSurface(new Surface(6, 2), &DeleteSurface);
        for (int f = 0; f < 3; ++f) {
            for (int t = 0; t < 4; ++t) {
                sheet->SetPixel(2 * f + t % 2, t / 2,
                                PackColor(static_cast<std::uint8_t>(100 + 50 * f),
                                          static_cast<std::uint8_t>(t * 40), 0));
            }
        }
        emitter->Sheet() =
            SpriteSheet(std::move(sheet), OwnedSurface(nullptr, &DeleteSurface), 2, 2, 3, 1);
        emitter->SetUseImage(true);
        emitter->SetSizeCurve(LifeCurve{{0.0f, 4.0f}});
        // The half green shows only when the look asks for a tint, so the untinted case below must
        // give the texels unchanged.
        emitter->SetColorGradient(ColorGradient{{0.0f, {255, 128, 255, 255}}});
        sprite.textured = true;
        emitter->SetSpriteLook(sprite);
        Surface surface(8, 8);
        DrawParticles(*emitter, surface);
        return surface;
    };
    {
        SpriteLook centred;
        const Surface surface = make(centred, 0);
        // 4 pixels wide, centred on (4, 4): pixels 2 to 5, each texel a 2 by 2 block.
        EXPECT_EQ(PackColor(100, 0, 0), surface.GetPixel(2, 2));
        // Pixel (5, 3) is 3 right and 1 down from the sprite's corner at (2, 2); halved, that is
        // column 1, row 0, so texel 1 with green 40.
        EXPECT_EQ(PackColor(100, 40, 0), surface.GetPixel(5, 3));
        EXPECT_EQ(PackColor(100, 120, 0), surface.GetPixel(4, 5));
        EXPECT_EQ(PackColor(0, 0, 0), surface.GetPixel(1, 2));
        EXPECT_EQ(PackColor(0, 0, 0), surface.GetPixel(6, 5));
    }
    {
        SpriteLook corner;
        // A zero anchor puts the sprite's top left corner on the particle, so it covers pixels 4
        // to 7 each way and leaves column 3 black.
        corner.anchorX = 0.0f;
        corner.anchorY = 0.0f;
        corner.tint = true;
        corner.frames = SpriteFrames::Rate;
        corner.frameRate = 1.0f;
        const Surface surface = make(corner, 4);  // column 4 wraps to 1
        // Age 4 at one frame a step picks frame 4, which wraps to 1 among three and gives red 150.
        // Pixel (6, 4) falls on texel 1, whose green of 40 is tinted to 20.
        EXPECT_EQ(PackColor(150, 40 * 128 / 255, 0), surface.GetPixel(6, 4));
        EXPECT_EQ(PackColor(150, 0, 0), surface.GetPixel(4, 4));
        EXPECT_EQ(PackColor(0, 0, 0), surface.GetPixel(3, 4));
    }
}

}  // namespace
}  // namespace nimbrel
