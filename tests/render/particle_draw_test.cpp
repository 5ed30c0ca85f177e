/*
 * Checks the plain drawing of particles as single pixels: the colour ramp over a lifetime,
 * averaging with the pixel below, the step from float position to pixel, and which particles are
 * drawn at all. Each test sets up an emitter, calls DrawParticles on a small Surface and reads
 * pixels back. Rgb and its helpers carry colours as plain ints, so that expected values can be
 * calculated and failures print readable numbers. The tables keep to edge values, where a
 * different rounding or conversion would change the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <nimbrel/engine/emitter.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/particle_drawing.h>
#include "tests/render/emitter_fixture.h"

namespace nimbrel {
namespace {

// The components are int rather than 8-bit: sums such as 200 + 127 then fit, and a stream prints
// them as numbers instead of characters.
struct Rgb {
    int red, green, blue;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it must stay in
// the same namespace as Rgb.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

Rgb ColourAt(const Surface& surface, std::int32_t x, std::int32_t y) {
    const PackedColor color = surface.GetPixel(x, y);
    return {RedOf(color), GreenOf(color), BlueOf(color)};
}

// EXPECT_EQ needs this, as a plain struct gets no equality of its own.
bool operator==(const Rgb& a, const Rgb& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

TEST(ParticleDrawTest, ColourRunsFromStartToEndOverTheLifetime) {
    struct Case {
        Rgb start, end;
        std::int32_t lifetime, age;
        Rgb expected;
    };
    // Each component is start + (end - start) * age / lifetime, with the offset truncated toward
    // zero before it is added. For 250 to 150 over 99999 steps, age 999 gives -0.999, cut to 0,
    // and age 1000 gives -1.00001, cut to -1, hence 249. In the last rows exact integers would
    // give 1, 3 and 254 instead of 0, 4 and 255, so the passage through float is part of the rule.
    const Case cases[] = {
        // The demo's ramp: a component leaves its start value only at a whole unit of offset.
        {{0, 250, 250}, {0, 150, 250}, 99999, 0, {0, 250, 250}},
        {{0, 250, 250}, {0, 150, 250}, 99999, 999, {0, 250, 250}},
        {{0, 250, 250}, {0, 150, 250}, 99999, 1000, {0, 249, 250}},
        {{0, 250, 250}, {0, 150, 250}, 99999, 50000, {0, 200, 250}},
        {{0, 250, 250}, {0, 150, 250}, 99999, 99999, {0, 150, 250}},
        {{0, 0, 0}, {255, 0, 100}, 10, 5, {127, 0, 50}},
        {{200, 0, 0}, {0, 0, 0}, 3, 1, {134, 0, 0}},  // truncation toward zero when falling
        // Past the lifetime the sum wraps modulo 256: 250 - 44 and 0 + 3 * 255 - 512.
        {{250, 250, 250}, {150, 150, 150}, 10, 30, {206, 206, 206}},
        {{0, 0, 0}, {255, 255, 255}, 10, 30, {253, 253, 253}},
        // Lifetime 0: the quotient is infinite or undefined, so every age shows startColor.
        {{12, 34, 56}, {200, 100, 0}, 0, 0, {12, 34, 56}},
        {{12, 34, 56}, {200, 100, 0}, 0, 7, {12, 34, 56}},
        {{12, 34, 56}, {200, 100, 0}, 0, -7, {12, 34, 56}},
        // A quotient beyond the 32-bit range gives the offset 0.
        {{12, 34, 56}, {200, 100, 0}, 1, std::numeric_limits<std::int32_t>::max(), {12, 34, 56}},
        // Age and lifetime go through float: 16777217 becomes 16777216, 16777219 16777220.
        {{0, 0, 0}, {1, 0, 0}, 1, 16777217, {0, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}, 1, 16777219, {4, 0, 0}},
        {{0, 0, 0}, {255, 0, 0}, 16777217, 16777216, {255, 0, 0}},
    };
    for (const Case& c : cases) {
        auto emitter = EmitterWith({ParticleAt(1.5f, 2.5f, c.age)});
        // The start and end values in the table all lie within 0 to 255, so narrowing them loses
        // nothing.
        emitter->SetStartColor(static_cast<std::uint8_t>(c.start.red),
                               static_cast<std::uint8_t>(c.start.green),
                               static_cast<std::uint8_t>(c.start.blue));
        emitter->SetEndColor(static_cast<std::uint8_t>(c.end.red),
                             static_cast<std::uint8_t>(c.end.green),
                             static_cast<std::uint8_t>(c.end.blue));
        emitter->Lifetime() = c.lifetime;
        Surface surface(4, 4);
        DrawParticles(*emitter, surface);
        EXPECT_EQ(ColourAt(surface, 1, 2), c.expected)
            << "start " << c.start << " end " << c.end << " lifetime " << c.lifetime << " age "
            << c.age;
    }
}

TEST(ParticleDrawTest, BlendAveragesWithThePixelBelowRoundingDown) {
    struct Case {
        Rgb particle, below, expected;
    };
    // The halving drops the fraction: (51 + 255) / 2 = 153, but 255 / 2 = 127. For white on white
    // the sum is 510, and kept in 8 bits it would wrap to 254 and give 127.
    const Case cases[] = {
        {{100, 200, 51}, {0, 0, 255}, {50, 100, 153}},
        {{0, 0, 0}, {255, 255, 255}, {127, 127, 127}},
        {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}},  // no 8-bit overflow in the sum
    };
    for (const Case& c : cases) {
        auto emitter = EmitterWith({ParticleAt(2.0f, 1.0f)});
        emitter->SetStartColor(static_cast<std::uint8_t>(c.particle.red),
                               static_cast<std::uint8_t>(c.particle.green),
                               static_cast<std::uint8_t>(c.particle.blue));
        emitter->Blend() = true;
        Surface surface(3, 3);
        surface.SetPixel(2, 1,
                         PackColor(static_cast<std::uint8_t>(c.below.red),
                                   static_cast<std::uint8_t>(c.below.green),
                                   static_cast<std::uint8_t>(c.below.blue)));
        DrawParticles(*emitter, surface);
        EXPECT_EQ(ColourAt(surface, 2, 1), c.expected)
            << "particle " << c.particle << " over " << c.below;
    }

    // Two particles on one pixel: the higher index averages with what the first one left.
    // Ages 0 and 10 of a ramp from black to (200, 100, 40) over 10 steps, on white.
    auto emitter = EmitterWith({ParticleAt(0.2f, 0.2f, 0), ParticleAt(0.9f, 0.9f, 10)});
    // Both positions truncate to pixel (0, 0). Age 0 shows black and age 10 of 10 the full end
    // colour, so the two particles differ as much as the ramp allows.
    emitter->SetEndColor(200, 100, 40);
    emitter->Lifetime() = 10;
    emitter->Blend() = true;
    Surface surface(1, 1);
    surface.SetPixel(0, 0, PackColor(255, 255, 255));
    DrawParticles(*emitter, surface);
    const Rgb first = {(0 + 255) / 2, (0 + 255) / 2, (0 + 255) / 2};
    // This comes to (163, 113, 83). Drawn in the opposite order the result would be (113, 88, 73),
    // so the check fixes the order of drawing as well as the average.
    const Rgb expected = {(200 + first.red) / 2, (100 + first.green) / 2, (40 + first.blue) / 2};
    EXPECT_EQ(ColourAt(surface, 0, 0), expected);

    // Without blend the last particle simply wins.
    emitter->Blend() = false;
    // The surface still holds the averaged colour from the first draw, so this also shows that a
    // draw without blend ignores what lies below.
    DrawParticles(*emitter, surface);
    EXPECT_EQ(ColourAt(surface, 0, 0), (Rgb{200, 100, 40}));
}

TEST(ParticleDrawTest, PositionsTruncateTowardZeroAndClipAtEveryEdge) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, y;
        bool drawn;
        // The pixel is meaningful only when drawn is true; the other rows fill it with zeros.
        std::int32_t px, py;
    };
    // Truncation makes everything between -1 and 0 land on pixel 0, where rounding down would give
    // -1 and lose the particle. Converting NaN, an infinity or 3e9 to a 32-bit integer is
    // undefined in C++, so such positions have to be turned away before the conversion. 2147483520
    // is the largest float below 2^31: it converts, and must then be clipped as an ordinary pixel
    // far outside.
    const Case cases[] = {
        {10.9f, -0.5f, true, 10, 0},        {-0.7f, 3.99f, true, 0, 3},
        {0.0f, 0.0f, true, 0, 0},           {11.99f, 7.5f, true, 11, 7},
        {12.0f, 3.0f, false, 0, 0},         {-1.0f, 3.0f, false, 0, 0},
        {3.0f, 8.0f, false, 0, 0},          {3.0f, -1.0f, false, 0, 0},
        {-1e30f, 2.0f, false, 0, 0},        {1e30f, 2.0f, false, 0, 0},
        {2.0f, 3e9f, false, 0, 0},          {2.0f, -3e9f, false, 0, 0},
        {kNaN, 2.0f, false, 0, 0},          {2.0f, kNaN, false, 0, 0},
        {kInf, 2.0f, false, 0, 0},          {2.0f, -kInf, false, 0, 0},
        {2147483520.0f, 1.0f, false, 0, 0},
    };
    const PackedColor colour = PackColor(90, 80, 70);
    // Blending also reads the pixel below, so both ways of drawing need the same clipping. Over
    // black the average halves (90, 80, 70) to (45, 40, 35).
    for (bool blend : {false, true}) {
        for (const Case& c : cases) {
            auto emitter = EmitterWith({ParticleAt(c.x, c.y)});
            emitter->SetStartColor(90, 80, 70);
            emitter->Blend() = blend;
            Surface surface(12, 8);
            DrawParticles(*emitter, surface);
            // The whole surface is scanned, not just the target, because a missed clip can show up
            // elsewhere: in a row-by-row layout, x = 12 in row 3 is the first pixel of row 4.
            for (std::int32_t y = 0; y < 8; ++y) {
                for (std::int32_t x = 0; x < 12; ++x) {
                    const bool here = c.drawn && x == c.px && y == c.py;
                    const PackedColor expected =
                        here ? (blend ? PackColor(45, 40, 35) : colour) : PackColor(0, 0, 0);
                    ASSERT_EQ(surface.GetPixel(x, y), expected)
                        << "particle at (" << c.x << ", " << c.y << "), blend " << blend
                        << ", pixel (" << x << ", " << y << ")";
                }
            }
        }
    }
}

TEST(ParticleDrawTest, OnlyLiveParticlesAreDrawn) {
    auto emitter =
        EmitterWith({ParticleAt(0.0f, 0.0f), ParticleAt(1.0f, 0.0f), ParticleAt(2.0f, 0.0f)});
    emitter->SetStartColor(255, 255, 255);
    emitter->RemoveParticle(0);  // the record of (2, 0) moves to slot 0 and leaves the range
    Surface surface(3, 1);
    DrawParticles(*emitter, surface);
    // The live slots now hold the particles at columns 2 and 1, so the one removed, at column 0,
    // is the one that must be missing.
    EXPECT_EQ(surface.GetPixel(0, 0), PackColor(0, 0, 0));
    EXPECT_EQ(surface.GetPixel(1, 0), PackColor(255, 255, 255));
    EXPECT_EQ(surface.GetPixel(2, 0), PackColor(255, 255, 255));

    // Slot 0 is refilled from the end after each removal, so removing index 0 twice more empties
    // the emitter.
    emitter->RemoveParticle(0);
    emitter->RemoveParticle(0);
    // An emitter without particles must draw nothing and leave the new surface black.
    Surface untouched(3, 1);
    DrawParticles(*emitter, untouched);
    for (std::int32_t x = 0; x < 3; ++x) {
        EXPECT_EQ(untouched.GetPixel(x, 0), PackColor(0, 0, 0)) << "pixel " << x;
    }
}

}  // namespace
}  // namespace nimbrel
