/*
 * Turns particles and wall pixels into vertex and index arrays, described by one GeometryLayer for
 * each call that does not draw into the back buffer instead. A frame starts with Clear, followed
 * by AddWalls and Add in the order the layers should have. The arrays are reused from frame to
 * frame and the layers point into them, so they must stay unchanged until the frame has been
 * presented.
 */
#include "demo/particle_layers.h"

#include <limits>

#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/engine/blend_mode.h>
#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/particle_look.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/particle_drawing.h>

namespace nimbrel {

static_assert(sizeof(ParticleVertex) == kLayerVertexBytes, "a layer takes ParticleVertex as it is");

void ParticleLayers::Clear() {
    // Only the count is reset; the arrays keep their memory for the next frame.
    used = 0;
}

void ParticleLayers::Add(const Emitter& emitter, Surface& backBuffer) {
    if (emitter.UseImage()) {
        DrawParticles(emitter, backBuffer);
        return;
    }
    if (used == arrays.size()) {
        arrays.emplace_back();
        layers.emplace_back();
    }
    Arrays& own = arrays[used];
    // Sized by the emitter's capacity, not its live particles, so a growing number of particles
    // does not resize them.
    UseArrays(own, static_cast<std::size_t>(emitter.ParticleCapacity()));
    const std::int32_t quads = FillParticleVertices(emitter, own.vertices);
    LayerBlend blend = LayerBlend::None;
    if (emitter.Blend()) {
        switch (emitter.GetBlendMode()) {
            case BlendMode::Replace:
                break;
            case BlendMode::Average:
                blend = LayerBlend::Blend;
                for (std::int32_t k = 0; k < quads * kVerticesPerQuad; ++k) {
                    // Average becomes source over with a fixed alpha, replacing the particle's
                    // own: 128 / 255 is about 0.5, so 200 over a background of 100 gives about
                    // 150.
                    own.vertices[k].alpha = 128;
                }
                break;
            case BlendMode::Add:
                blend = LayerBlend::Add;
                break;
            case BlendMode::Alpha:
            // The GPU layer has no multiply, screen or premultiplied blend: source over is the
            // nearest it has.
            case BlendMode::Multiply:
            case BlendMode::Screen:
            case BlendMode::Premultiplied:
                blend = LayerBlend::Blend;
                break;
        }
    }
    const bool round = emitter.Look().shape == ParticleShape::Disc;
    if (round && blend == LayerBlend::None) {
        // Replacing through the disc: opaque inside, whatever the particle's alpha.
        for (std::int32_t k = 0; k < quads * kVerticesPerQuad; ++k) {
            own.vertices[k].alpha = 255;
        }
    }
    // The counts come from the quads just filled, not from the array sizes, since the tail may
    // hold vertices of an earlier, fuller frame.
    layers[used] = GeometryLayer{own.vertices.data(),
                                 quads * kVerticesPerQuad,
                                 own.indices.data(),
                                 quads * kIndicesPerQuad,
                                 blend,
                                 round};
    ++used;
}

void ParticleLayers::AddWalls(const EffectScene& scene, Surface& backBuffer) {
    for (std::int32_t i = 0; i < scene.EmitterCount(); ++i) {
        // One image emitter is enough to send the walls to the back buffer: its sprites are drawn
        // there, and a wall layer laid over them would cover them.
        if (scene.EmitterAt(i).UseImage()) {
            scene.DrawWalls(backBuffer);
            return;
        }
    }
    // Given no room for vertices, this first call serves to count the wall pixels; the second one
    // fills the arrays, one quad a pixel.
    const std::int64_t pixels = scene.FillWallVertices({}, backBuffer.Width(), backBuffer.Height());
    if (pixels == 0) {
        return;
    }
    if (pixels > std::numeric_limits<std::int32_t>::max() / kIndicesPerQuad) {
        scene.DrawWalls(backBuffer);  // more than a layer counts; never for a picture's walls
        return;
    }
    UseArrays(walls, static_cast<std::size_t>(pixels));
    scene.FillWallVertices(walls.vertices, backBuffer.Width(), backBuffer.Height());
    if (used == layers.size()) {
        // The walls have arrays of their own, but this slot is added anyway so that used indexes
        // arrays and layers alike.
        arrays.emplace_back();
        layers.emplace_back();
    }
    const auto quads = static_cast<std::int32_t>(pixels);
    layers[used] =
        GeometryLayer{walls.vertices.data(),   quads * kVerticesPerQuad, walls.indices.data(),
                      quads * kIndicesPerQuad, LayerBlend::None,         false};
    ++used;
}

void ParticleLayers::UseArrays(Arrays& own, std::size_t quads) {
    // The arrays grow and never shrink. Vertices and indices are resized together, so one test
    // covers both, and the indices need writing only on growth because they do not depend on the
    // particles.
    if (own.vertices.size() < quads * kVerticesPerQuad) {
        own.vertices.resize(quads * kVerticesPerQuad);
        own.indices.resize(quads * kIndicesPerQuad);
        FillQuadIndices(own.indices, static_cast<std::int32_t>(quads));
    }
}

}  // namespace nimbrel
