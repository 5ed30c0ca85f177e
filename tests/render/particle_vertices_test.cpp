#include <nimbrel/render/particle_vertices.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <nimbrel/engine/color_gradient.h>
#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/life_curve.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/particle_drawing.h>
#include <nimbrel/render/pixel_buffer.h>
#include "tests/render/emitter_fixture.h"

namespace nimbrel {
namespace {

// A tiny rasteriser, as a GPU draws indexed triangles: a pixel is covered when its centre lies
// inside a triangle; its colour is the vertex colour (flat here: every corner of a quad has the
// same) times the nearest texel at the interpolated texture coordinates when a texture is
// given. Texels with alpha 0 leave the pixel alone.
struct Texture {
    const Surface* colours = nullptr;
    const Surface* transparent = nullptr;  // white where transparent; null: all opaque
};

double Edge(const ParticleVertex& a, const ParticleVertex& b, double x, double y) {
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

void Rasterise(Surface& target, const std::vector<ParticleVertex>& vertices,
               const std::vector<std::int32_t>& indices, const Texture& texture) {
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const ParticleVertex& a = vertices[indices[t]];
        const ParticleVertex& b = vertices[indices[t + 1]];
        const ParticleVertex& c = vertices[indices[t + 2]];
        const double area = Edge(a, b, c.x, c.y);
        for (std::int32_t y = 0; y < target.Height(); ++y) {
            for (std::int32_t x = 0; x < target.Width(); ++x) {
                const double cx = x + 0.5;
                const double cy = y + 0.5;
                const double wa = Edge(b, c, cx, cy) / area;
                const double wb = Edge(c, a, cx, cy) / area;
                const double wc = Edge(a, b, cx, cy) / area;
                if (wa < 0 || wb < 0 || wc < 0) {
                    continue;
                }
                PackedColor colour = PackColor(a.red, a.green, a.blue);
                if (texture.colours != nullptr) {
                    const double u = wa * a.u + wb * b.u + wc * c.u;
                    const double v = wa * a.v + wb * b.v + wc * c.v;
                    const auto tx =
                        static_cast<std::int32_t>(std::floor(u * texture.colours->Width()));
                    const auto ty =
                        static_cast<std::int32_t>(std::floor(v * texture.colours->Height()));
                    if (texture.transparent != nullptr &&
                        texture.transparent->GetPixel(tx, ty) != 0) {
                        continue;
                    }
                    const PackedColor texel = texture.colours->GetPixel(tx, ty);
                    colour = PackColor(static_cast<std::uint8_t>(RedOf(texel) * a.red / 255),
                                       static_cast<std::uint8_t>(GreenOf(texel) * a.green / 255),
                                       static_cast<std::uint8_t>(BlueOf(texel) * a.blue / 255));
                }
                target.SetPixel(x, y, colour);
            }
        }
    }
}

// The emitter drawn by the software path and by rasterising its vertex array, on black.
void ExpectSamePicture(const Emitter& emitter, std::int32_t expectedQuads) {
    Surface drawn(12, 10);
    DrawParticles(emitter, drawn);

    std::vector<ParticleVertex> vertices(kVerticesPerQuad * emitter.ParticleCount());
    const std::int32_t quads = FillParticleVertices(emitter, vertices);
    EXPECT_EQ(quads, expectedQuads);
    vertices.resize(static_cast<std::size_t>(quads) * kVerticesPerQuad);
    std::vector<std::int32_t> indices(static_cast<std::size_t>(quads) * kIndicesPerQuad);
    EXPECT_EQ(FillQuadIndices(indices, quads), quads);
    Surface rasterised(12, 10);
    Rasterise(rasterised, vertices, indices,
              Texture{emitter.UseImage() ? emitter.Sheet().Image() : nullptr,
                      emitter.Sheet().HasMask() ? emitter.Sheet().Mask() : nullptr});

    int lit = 0;
    for (std::int32_t y = 0; y < 10; ++y) {
        for (std::int32_t x = 0; x < 12; ++x) {
            EXPECT_EQ(rasterised.GetPixel(x, y), drawn.GetPixel(x, y))
                << "pixel (" << x << ", " << y << ")";
            lit += drawn.GetPixel(x, y) != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 0);
}

void DeleteSurface(Surface* surface) {
    delete surface;
}

TEST(ParticleVerticesTest, PixelQuadsRasteriseToTheDrawnPixels) {
    // Ages along the ramp; one particle partly off the picture's grid (-0.5 truncates to 0),
    // one at a position without a pixel (no quad).
    auto emitter = EmitterWith({ParticleAt(1.5f, 2.25f, 0), ParticleAt(10.9f, -0.5f, 50),
                                ParticleAt(5.0f, 9.0f, 100), ParticleAt(NAN, 3.0f, 7),
                                ParticleAt(6.2f, 4.8f, 33)});
    emitter->SetStartColor(0, 250, 250);
    emitter->SetEndColor(200, 150, 10);
    emitter->Lifetime() = 100;
    ExpectSamePicture(*emitter, 4);

    // The colours and corners themselves, as the rules give them.
    std::vector<ParticleVertex> vertices(8);
    ASSERT_EQ(FillParticleVertices(*emitter, vertices), 2);
    const ParticleVertex& corner = vertices[4 + 2];  // second quad, bottom-right
    EXPECT_EQ(corner.x, 11.0f);
    EXPECT_EQ(corner.y, 1.0f);
    // age 50 of 100: 0 + 200 / 2, 250 - 50, 250 - 120
    EXPECT_EQ(corner.red, 100);
    EXPECT_EQ(corner.green, 200);
    EXPECT_EQ(corner.blue, 130);
    EXPECT_EQ(corner.alpha, 255);
}

TEST(ParticleVerticesTest, SizedQuadsTakeTheCurvesColourAndAlpha) {
    // Sizes 1 + 4 * age / 100 pixels: 1 at age 0, 3 at age 50 (a box from px - 1), 4 at age 75
    // (from px - 1, the halving rounding down), none at all below one pixel.
    auto emitter = EmitterWith(
        {ParticleAt(2.5f, 2.5f, 0), ParticleAt(6.0f, 5.0f, 50), ParticleAt(9.0f, 2.0f, 75)});
    emitter->Lifetime() = 100;
    emitter->SetColorGradient(
        ColorGradient{{0.0f, RgbaColor{200, 0, 0, 255}}, {1.0f, RgbaColor{0, 100, 200, 255}}});
    emitter->SetSizeCurve(LifeCurve{{0.0f, 1.0f}, {1.0f, 5.0f}});
    emitter->SetAlphaCurve(LifeCurve{{0.0f, 1.0f}, {1.0f, 0.0f}});
    ExpectSamePicture(*emitter, 3);

    std::vector<ParticleVertex> vertices(12);
    ASSERT_EQ(FillParticleVertices(*emitter, vertices), 3);
    const ParticleVertex& topLeft = vertices[4];
    const ParticleVertex& bottomRight = vertices[6];
    EXPECT_EQ(topLeft.x, 5.0f);
    EXPECT_EQ(topLeft.y, 4.0f);
    EXPECT_EQ(bottomRight.x, 8.0f);
    EXPECT_EQ(bottomRight.y, 7.0f);
    EXPECT_EQ(topLeft.u, 0.0f);
    EXPECT_EQ(bottomRight.v, 1.0f);
    // Half-way: (100, 50, 100) and alpha 255 * 0.5 = 127.5, truncated.
    EXPECT_EQ(topLeft.red, 100);
    EXPECT_EQ(topLeft.green, 50);
    EXPECT_EQ(topLeft.blue, 100);
    EXPECT_EQ(topLeft.alpha, 127);
    EXPECT_EQ(vertices[8].x, 8.0f);  // size 4 at (9, 2): from 9 - 1
    EXPECT_EQ(vertices[10].x, 12.0f);

    emitter->SetSizeCurve(LifeCurve{{0.0f, 0.5f}});
    EXPECT_EQ(FillParticleVertices(*emitter, vertices), 0);
}

TEST(ParticleVerticesTest, SpriteQuadsRasteriseToTheDrawnCells) {
    for (const bool withMask : {false, true}) {
        SCOPED_TRACE(withMask ? "with a mask" : "without a mask");
        // 2 frames by 4 headings of 3 by 2 pixel cells, each pixel a colour of its own; the
        // mask makes the middle column of every cell transparent.
        auto sheet = OwnedSurface(new Surface(6, 8), &DeleteSurface);
        auto mask = OwnedSurface(withMask ? new Surface(6, 8) : nullptr, &DeleteSurface);
        for (std::int32_t y = 0; y < 8; ++y) {
            for (std::int32_t x = 0; x < 6; ++x) {
                const bool transparent = withMask && x % 3 == 1;
                sheet->SetPixel(x, y,
                                transparent
                                    ? PackColor(255, 255, 255)
                                    : PackColor(static_cast<std::uint8_t>(30 * x + 20),
                                                static_cast<std::uint8_t>(25 * y + 40), 90));
                if (withMask) {
                    mask->SetPixel(x, y, transparent ? PackColor(255, 255, 255) : 0);
                }
            }
        }
        // Headings right, up, left and down; the last particle, at the end of its life, has
        // the column past the sheet and gets no quad.
        auto emitter = EmitterWith(
            {ParticleAt(1.0f, 1.0f, 0, {1.0f, 0.0f}), ParticleAt(6.5f, 1.0f, 60, {0.0f, -1.0f}),
             ParticleAt(1.0f, 5.0f, 10, {-1.0f, 0.0f}), ParticleAt(7.0f, 6.0f, 99, {0.0f, 2.0f}),
             ParticleAt(4.0f, 4.0f, 100, {1.0f, 0.0f})});
        emitter->Lifetime() = 100;
        emitter->Sheet() = SpriteSheet(std::move(sheet), std::move(mask), 3, 2, 2, 4);
        emitter->SetUseImage(true);
        ExpectSamePicture(*emitter, 4);
    }
}

TEST(ParticleVerticesTest, ShortArraysAreFilledUpToTheirSizeAndNoFurther) {
    auto emitter =
        EmitterWith({ParticleAt(1.0f, 1.0f), ParticleAt(2.0f, 2.0f), ParticleAt(3.0f, 3.0f)});
    emitter->SetStartColor(9, 9, 9);
    ParticleVertex sentinel;
    sentinel.x = -7.0f;
    for (const std::size_t size : {0u, 3u, 4u, 11u, 12u, 40u}) {
        std::vector<ParticleVertex> vertices(size + 1, sentinel);
        const std::int32_t quads = FillParticleVertices(*emitter, std::span(vertices.data(), size));
        EXPECT_EQ(quads, static_cast<std::int32_t>(std::min<std::size_t>(size / 4, 3)));
        for (std::size_t k = static_cast<std::size_t>(quads) * 4; k <= size; ++k) {
            EXPECT_EQ(vertices[k].x, -7.0f) << "vertex " << k << " of " << size;
        }
    }
    std::vector<std::int32_t> indices(14, -1);
    EXPECT_EQ(FillQuadIndices(std::span(indices.data(), 13), 3), 2);
    EXPECT_EQ(indices, (std::vector<std::int32_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, -1, -1}));
}

TEST(ParticleVerticesTest, SheetTexturesAreTransparentWhereTheMaskIsWhite) {
    auto emitter = EmitterWith({});
    auto sheet = OwnedSurface(new Surface(2, 1), &DeleteSurface);
    auto mask = OwnedSurface(new Surface(2, 1), &DeleteSurface);
    sheet->SetPixel(0, 0, PackColor(1, 2, 3));
    sheet->SetPixel(1, 0, PackColor(255, 255, 255));
    mask->SetPixel(1, 0, PackColor(255, 255, 255));
    emitter->Sheet() = SpriteSheet(std::move(sheet), std::move(mask), 1, 1, 2, 1);
    std::uint32_t pixels[2] = {};
    PixelBuffer texture(pixels, sizeof pixels, 2, 1, 8, PixelFormat::RGBA8888);
    ASSERT_TRUE(CopySheetForTexture(emitter->Sheet(), texture));
    EXPECT_EQ(pixels[0], 0x010203FFu);
    EXPECT_EQ(pixels[1], 0xFFFFFF00u);
    PixelBuffer wrongSize(pixels, sizeof pixels, 1, 1, 8, PixelFormat::RGBA8888);
    EXPECT_FALSE(CopySheetForTexture(emitter->Sheet(), wrongSize));
}

}  // namespace
}  // namespace nimbrel
