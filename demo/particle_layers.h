#pragma once

#include <cstdint>
#include <vector>

#include <nimbrel/platform/geometry_layer.h>
#include <nimbrel/render/particle_vertices.h>

namespace nimbrel {

class Emitter;
class Surface;

// The GPU's share of a frame (nimbrel-demo --renderer gpu): a geometry layer per emitter that
// draws pixels, filled from its vertex array, with the GPU blend nearest to its own (the
// classic average as half alpha, within one unit a component), discs through the window's round
// texture (near the software disc, not exact). Emitters that draw sprite cells
// are drawn into the back buffer by the software drawing instead. The arrays grow to an
// emitter's capacity once and are reused; nothing allocates while the capacities stay.
class ParticleLayers {
  public:
    // Starts a frame's layers.
    void Clear();
    // Adds emitter's layer, or draws it into backBuffer when it draws sprite cells.
    void Add(const Emitter& emitter, Surface& backBuffer);

    const GeometryLayer* Layers() const { return layers.data(); }
    std::int32_t LayerCount() const { return static_cast<std::int32_t>(used); }

  private:
    struct Arrays {
        std::vector<ParticleVertex> vertices;
        std::vector<std::int32_t> indices;
    };
    std::vector<Arrays> arrays;
    std::vector<GeometryLayer> layers;
    std::size_t used = 0;
};

}  // namespace nimbrel
