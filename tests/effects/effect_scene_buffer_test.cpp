// An effect scene drawn into the caller's pixels gives the colours it gives on a Surface:
// visible walls and particles alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/particle_vertices.h>
#include <nimbrel/render/pixel_buffer.h>

namespace nimbrel {
namespace {

// Both tests below use this scene. The wall Left ends at (20, 50), where Floor starts, so one
// pixel belongs to both walls, in two colours. Drops are bounced by the walls and drawn without
// blending being asked for; Haze turns blending on, so the comparison covers blended pixels too.
constexpr const char* kCup = R"({
  "nimbrel_effect": 1,
  "warps": [
    {"name": "Gravity", "type": "field", "acceleration": [0, 0.2]},
    {"name": "Left", "type": "deflector_line", "start": [5, 5], "end": [20, 50], "bounce": 0.5,
     "visible": true, "color": [200, 100, 50]},
    {"name": "Floor", "type": "deflector_line", "start": [20, 50], "end": [70, 48],
     "bounce": 0.5, "visible": true, "color": [10, 220, 90]}
  ],
  "emitters": [
    {"name": "Drops", "type": "spot", "capacity": 300, "position": [40, 10], "speed": 1.5,
     "speed_spread": 1.0, "emit_count": 10, "lifetime": 40, "start_color": [250, 250, 0],
     "end_color": [0, 50, 250], "warps": ["Gravity", "Left", "Floor"]},
    {"name": "Haze", "type": "spot", "capacity": 300, "position": [30, 30], "speed": 1.0,
     "speed_spread": 1.0, "emit_count": 10, "lifetime": 50, "start_color": [90, 0, 255],
     "end_color": [255, 255, 255], "blend": true}
  ]
})";

TEST(EffectSceneBufferTest, DrawingIntoPixelsGivesTheSurfacesColours) {
    EffectScene scene(ReadEffect(kCup, "cup.json"));
    // Ten particles a round for 30 rounds make 300, just the capacity of each emitter. The
    // lifetimes of 40 and 50 are longer than the run, so there is plenty to draw.
    for (int step = 0; step < 30; ++step) {
        scene.Emit();
        scene.Step();
    }
    constexpr std::int32_t kWidth = 80;
    constexpr std::int32_t kHeight = 60;
    Surface surface(kWidth, kHeight);
    surface.FillRect(0, 0, kWidth, kHeight, PackColor(30, 30, 30));
    scene.Draw(surface);

    // The same background as on the surface: 0x1E is 30 in each colour, with an alpha of 255 in
    // the top byte. Another start value would make every untouched pixel differ.
    std::vector<std::uint32_t> pixels(kWidth * kHeight, 0xFF1E1E1Eu);
    // The size and the row length are given in bytes, four to a pixel: 80 * 60 * 4 = 19200 in all
    // and 320 a row.
    PixelBuffer buffer(pixels.data(), pixels.size() * 4, kWidth, kHeight, kWidth * 4,
                       PixelFormat::ARGB8888);
    scene.Draw(buffer);
    int drawn = 0;
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            ASSERT_EQ(buffer.GetPixel(x, y), surface.GetPixel(x, y))
                << "pixel (" << x << ", " << y << ")";
            drawn += surface.GetPixel(x, y) != PackColor(30, 30, 30) ? 1 : 0;
        }
    }
    EXPECT_EQ(surface.GetPixel(5, 5), PackColor(200, 100, 50));  // a wall's end
    // Two pictures showing only the background would match as well, so something must really have
    // been drawn.
    EXPECT_GT(drawn, 100);
}

TEST(EffectSceneBufferTest, WallQuadsCoverTheWallsPixels) {
    const EffectScene scene(ReadEffect(kCup, "cup.json"));
    constexpr std::int32_t kWidth = 60;  // the floor runs past the right edge: clipped
    constexpr std::int32_t kHeight = 60;
    // An empty span has room for nothing, so this call only counts the quads. The count then sizes
    // the buffer for the second call.
    const std::int64_t pixels = scene.FillWallVertices({}, kWidth, kHeight);
    Surface drawn(kWidth, kHeight);
    scene.DrawWalls(drawn);

    // One more quad than needed: it must stay as it was.
    ParticleVertex sentinel;
    // A quad on the surface starts at x = 0 or further right, so -9 cannot be mistaken for a
    // written vertex.
    sentinel.x = -9.0f;
    std::vector<ParticleVertex> vertices(static_cast<std::size_t>(pixels + 1) * kVerticesPerQuad,
                                         sentinel);
    ASSERT_EQ(scene.FillWallVertices(vertices, kWidth, kHeight), pixels);
    Surface fromQuads(kWidth, kHeight);
    for (std::int64_t q = 0; q < pixels; ++q) {
        // Vertices 0 and 2 of a quad are opposite corners, which is enough to check that it is one
        // pixel wide and one high.
        const ParticleVertex& topLeft = vertices[q * kVerticesPerQuad];
        const ParticleVertex& bottomRight = vertices[q * kVerticesPerQuad + 2];
        EXPECT_EQ(bottomRight.x - topLeft.x, 1.0f);
        EXPECT_EQ(bottomRight.y - topLeft.y, 1.0f);
        EXPECT_EQ(topLeft.alpha, 255);
        // Quads are painted in the order they were filled, so a later one replaces an earlier one.
        // At the shared corner the walls have different colours, and the comparison below holds
        // only if this order matches that of DrawWalls.
        fromQuads.SetPixel(static_cast<std::int32_t>(topLeft.x),
                           static_cast<std::int32_t>(topLeft.y),
                           PackColor(topLeft.red, topLeft.green, topLeft.blue));
    }
    EXPECT_EQ(vertices[pixels * kVerticesPerQuad].x, -9.0f);
    int lit = 0;
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            EXPECT_EQ(fromQuads.GetPixel(x, y), drawn.GetPixel(x, y))
                << "pixel (" << x << ", " << y << ")";
            // Nothing was painted on this surface before the walls, so a pixel that is not 0 is
            // taken as part of a wall.
            lit += drawn.GetPixel(x, y) != 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(lit, pixels - 1);  // the two walls share their corner pixel, drawn twice
    EXPECT_GT(lit, 60);

    // Too little room: the count is the same, nothing is written past the end.
    std::vector<ParticleVertex> few(10 * kVerticesPerQuad + 3, sentinel);
    // The span ends after ten quads while the vector holds three more vertices. Writing too far
    // would land in memory the test owns and would show as a changed sentinel.
    EXPECT_EQ(scene.FillWallVertices(std::span(few.data(), 10 * kVerticesPerQuad), kWidth, kHeight),
              pixels);
    EXPECT_EQ(few[10 * kVerticesPerQuad].x, -9.0f);
}

}  // namespace
}  // namespace nimbrel
