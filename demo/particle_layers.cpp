#include "demo/particle_layers.h"

#include <nimbrel/engine/blend_mode.h>
#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/particle_look.h>
#include <nimbrel/platform/surface.h>

namespace nimbrel {

static_assert(sizeof(ParticleVertex) == kLayerVertexBytes, "a layer takes ParticleVertex as it is");

void ParticleLayers::Clear() {
    used = 0;
}

void ParticleLayers::Add(const Emitter& emitter, Surface& backBuffer) {
    if (emitter.UseImage()) {
        emitter.Draw(backBuffer);
        return;
    }
    if (used == arrays.size()) {
        arrays.emplace_back();
        layers.emplace_back();
    }
    Arrays& own = arrays[used];
    const auto capacity = static_cast<std::size_t>(emitter.ParticleCapacity());
    if (own.vertices.size() < capacity * kVerticesPerQuad) {
        own.vertices.resize(capacity * kVerticesPerQuad);
        own.indices.resize(capacity * kIndicesPerQuad);
        FillQuadIndices(own.indices, static_cast<std::int32_t>(capacity));
    }
    const std::int32_t quads = FillParticleVertices(emitter, own.vertices);
    LayerBlend blend = LayerBlend::None;
    if (emitter.Blend()) {
        switch (emitter.GetBlendMode()) {
            case BlendMode::Replace:
                break;
            case BlendMode::Average:
                blend = LayerBlend::Blend;
                for (std::int32_t k = 0; k < quads * kVerticesPerQuad; ++k) {
                    own.vertices[k].alpha = 128;
                }
                break;
            case BlendMode::Add:
                blend = LayerBlend::Add;
                break;
            case BlendMode::Alpha:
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
    layers[used] = GeometryLayer{own.vertices.data(),
                                 quads * kVerticesPerQuad,
                                 own.indices.data(),
                                 quads * kIndicesPerQuad,
                                 blend,
                                 round};
    ++used;
}

}  // namespace nimbrel
