// A frame painted for the GPU (nimbrel-demo --renderer gpu): the particles go into a vertex
// layer drawn over the back buffer, not into the back buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/engine/life_curve.h>
#include <nimbrel/engine/particle_look.h>
#include <nimbrel/render/particle_vertices.h>
#include "demo/frame.h"
#include "demo/particle_layers.h"
#include "tests/demo/fake_clock.h"

namespace nimbrel {
namespace {

// Stands in for a window that draws on the GPU. DrawsOnGpu, GpuLayers and PresentWithLayers come
// on top of the members an ordinary window offers; PaintFrame fills the layers and hands them over
// through PresentWithLayers. What was handed over is kept for the tests to inspect.
class GpuWindow {
  public:
    std::int32_t OffsetX() const { return 0; }
    std::int32_t OffsetY() const { return 0; }
    void Clear() {
        calls.push_back("Clear");
        surface.FillRect(0, 0, surface.Width(), surface.Height(), 0);
    }
    // Not logged, unlike the other drawing steps, so the expected call lists leave it out.
    Surface* BackBuffer() { return &surface; }
    void WriteText(const char*, std::int32_t, std::int32_t) { calls.push_back("WriteText"); }
    // Logged so that a plain present, made in place of or besides the one with layers, would show
    // up in the call list.
    void Present() { calls.push_back("Present"); }
    bool DrawsOnGpu() const { return true; }
    ParticleLayers& GpuLayers() { return layers; }
    bool PresentWithLayers() {
        calls.push_back("PresentWithLayers");
        for (std::int32_t k = 0; k < layers.LayerCount(); ++k) {
            const GeometryLayer& layer = layers.Layers()[k];
            shown.push_back(layer);
            const auto* first = static_cast<const ParticleVertex*>(layer.vertices);
            // Each assign replaces the previous contents, so after the loop these copies hold the
            // last layer alone. Earlier layers are reached through the pointers kept in shown.
            shownVertices.assign(first, first + layer.vertexCount);
            shownIndices.assign(layer.indices, layer.indices + layer.indexCount);
        }
        // True reports the frame as presented; the expected call lists have no Present after it.
        return true;
    }

    Surface surface{300, 200};
    ParticleLayers layers;
    std::vector<std::string> calls;
    // The entries point at vertices and indices they do not own. Read them while the window lives
    // and before its layers are filled again.
    std::vector<GeometryLayer> shown;
    std::vector<ParticleVertex> shownVertices;
    std::vector<std::int32_t> shownIndices;
};

class GpuFrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::steppingNow = 1000;
        demo.SetupSceneWithoutTimer();
        demo.MouseX = 150;
        demo.MouseY = 80;
        // With zero offsets the emitter lands at (150, 85), inside the 300 by 200 surface, so
        // GetPixel can be asked about the particles' positions.
        FollowMouse(demo, 0, 0);
        // No tick follows, so the three particles keep their starting place and colour: 12
        // vertices and 18 indices are expected.
        for (int i = 0; i < 3; ++i) {
            EmitOnce(demo);
        }
    }
    testing::ScopedTickSource clock{testing::SteppingTicks};
    WaterDemo demo;
};

TEST_F(GpuFrameTest, ParticlesGoToTheLayerNotTheBackBuffer) {
    for (const bool blend : {false, true}) {
        SCOPED_TRACE(blend ? "blended" : "not blended");
        // Blend returns a reference, so the flag is set by assignment. The scene is reused for
        // both passes, while the window is new and its records start empty.
        demo.water.Blend() = blend;
        GpuWindow window;
        PaintFrame(demo, window);
        EXPECT_EQ(window.calls,
                  (std::vector<std::string>{"Clear", "WriteText", "PresentWithLayers"}));
        ASSERT_EQ(window.shown.size(), 1u);
        const GeometryLayer& layer = window.shown[0];
        EXPECT_EQ(layer.vertexCount, 4 * demo.water.ParticleCount());
        EXPECT_EQ(layer.indexCount, 6 * demo.water.ParticleCount());
        EXPECT_EQ(layer.blend, blend ? LayerBlend::Blend : LayerBlend::None);
        EXPECT_FALSE(layer.round);
        // The classic average is half alpha over the frame.
        EXPECT_EQ(window.shownVertices[0].alpha, blend ? 128 : 255);
        // Green of the start colour (0, 250, 250), since the particles have not aged.
        EXPECT_EQ(window.shownVertices[0].green, 250);
        // The sixth index closes the first quad's second triangle on the quad's first vertex.
        EXPECT_EQ(window.shownIndices[5], 0);
        // The emitter sits 5 pixels below the pointer: its pixels stay black in the buffer.
        for (std::int32_t i = 0; i < demo.water.ParticleCount(); ++i) {
            const Particle& p = demo.water.Particles()[i];
            EXPECT_EQ(window.surface.GetPixel(static_cast<std::int32_t>(p.position.x),
                                              static_cast<std::int32_t>(p.position.y)),
                      0u);
        }
    }
}

TEST_F(GpuFrameTest, DiscsGoThroughTheRoundTextureOpaqueWhenReplaced) {
    demo.water.SetShape(ParticleShape::Disc);
    // Gives new particles half alpha: 0.5 * 255 = 127.5, which arrives as 128 when blended.
    // Without blending the vertices are opaque at 255 whatever the curve says.
    demo.water.SetAlphaCurve(LifeCurve{{0.0f, 0.5f}});
    for (const bool blend : {false, true}) {
        SCOPED_TRACE(blend ? "blended" : "not blended");
        demo.water.Blend() = blend;
        GpuWindow window;
        PaintFrame(demo, window);
        ASSERT_EQ(window.shown.size(), 1u);
        EXPECT_TRUE(window.shown[0].round);
        EXPECT_EQ(window.shownVertices[0].alpha, blend ? 128 : 255);
    }
}

// The walls go into a layer of their own, under the particles' layers, with the software
// drawing's pixels; with an emitter of sprite cells (drawn into the back buffer) they go there
// first, under the sprites, as in software.
TEST_F(GpuFrameTest, WallsAreTheFirstLayerUnlessSpritesGoIntoTheBackBuffer) {
    demo.PlayEffect(std::make_unique<EffectScene>(ReadEffect(R"({
      "nimbrel_effect": 1,
      "warps": [{"name": "Floor", "type": "deflector_line", "start": [20.5, 100], "end": [140, 131],
                 "bounce": 0.5, "visible": true, "color": [255, 0, 255]}],
      "emitters": [{"name": "A", "type": "spot", "capacity": 10, "lifetime": 50,
                    "position": [60, 60], "warps": ["Floor"]}]})",
                                                             "walls.json")));
    const PackedColor magenta = PackColor(255, 0, 255);
    // Counts pixels of exactly the wall's colour, so the software drawing and the back buffer can
    // be compared by number.
    const auto count = [&](const Surface& surface) {
        std::int32_t found = 0;
        for (std::int32_t y = 0; y < surface.Height(); ++y) {
            for (std::int32_t x = 0; x < surface.Width(); ++x) {
                found += surface.GetPixel(x, y) == magenta ? 1 : 0;
            }
        }
        return found;
    };
    EffectScene& scene = *demo.Effect();
    scene.Emit();
    Surface software(300, 200);
    scene.DrawWalls(software);
    const std::int32_t wallPixels = count(software);
    // The wall spans about 120 columns, from x 20.5 to 140. The check keeps the comparisons below
    // from passing on an empty drawing.
    ASSERT_GT(wallPixels, 100);

    GpuWindow window;
    PaintFrame(demo, window);
    EXPECT_EQ(count(window.surface), 0);
    // The walls' layer comes first and the layer of emitter A second.
    ASSERT_EQ(window.shown.size(), 2u);
    const GeometryLayer& walls = window.shown[0];
    EXPECT_EQ(walls.blend, LayerBlend::None);
    ASSERT_EQ(walls.vertexCount, 4 * wallPixels);
    EXPECT_EQ(walls.indexCount, 6 * wallPixels);
    // Read through the layer's own pointer, because shownVertices has been overwritten with the
    // particles' layer by now.
    const auto* vertex = static_cast<const ParticleVertex*>(walls.vertices);
    for (std::int32_t k = 0; k < walls.vertexCount; k += 4) {
        // Each quad is the unit square of one of the software drawing's pixels.
        const auto x = static_cast<std::int32_t>(vertex[k].x);
        const auto y = static_cast<std::int32_t>(vertex[k].y);
        ASSERT_EQ(software.GetPixel(x, y), magenta) << x << ", " << y;
        // Vertex k is the corner with the smallest coordinates and k + 2 the one diagonally
        // opposite.
        EXPECT_EQ(vertex[k + 2].x, vertex[k].x + 1.0f);
        EXPECT_EQ(vertex[k + 2].y, vertex[k].y + 1.0f);
        EXPECT_EQ(
            (std::vector<int>{vertex[k].red, vertex[k].green, vertex[k].blue, vertex[k].alpha}),
            (std::vector<int>{255, 0, 255, 255}));
    }

    // Sprite cells are drawn into the back buffer. A wall layer on top would cover them, so the
    // walls move to the buffer too and no layer remains.
    scene.EmitterAt(0).SetUseImage(true);
    GpuWindow withSprites;
    PaintFrame(demo, withSprites);
    // The full count needs the sprite to cover no wall pixel: at x 60 the wall runs near y 110,
    // about 50 pixels below the emitter.
    EXPECT_EQ(count(withSprites.surface), wallPixels);
    EXPECT_TRUE(withSprites.shown.empty());
}

}  // namespace
}  // namespace nimbrel
