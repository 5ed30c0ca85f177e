#pragma once

#include <cstdint>
#include <vector>

#include <nimbrel/platform/geometry_layer.h>
#include <nimbrel/render/particle_vertices.h>

namespace nimbrel {

class EffectScene;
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
    // Adds a layer of the scene's visible walls, a quad a pixel written over the frame, as the
    // scene's FillWallVertices gives them for backBuffer's size. When an emitter of the scene
    // draws sprite cells (into backBuffer, under every layer), the walls are drawn into
    // backBuffer first instead, so that the sprites still lie over them.
    void AddWalls(const EffectScene& scene, Surface& backBuffer);

    const GeometryLayer* Layers() const { return layers.data(); }
    std::int32_t LayerCount() const { return static_cast<std::int32_t>(used); }

  private:
    struct Arrays {
        std::vector<ParticleVertex> vertices;
        std::vector<std::int32_t> indices;
    };
    // Grows to fit and is reused; walls never move, but a reload may bring others.
    void UseArrays(Arrays& own, std::size_t quads);

    std::vector<Arrays> arrays;
    Arrays walls;
    std::vector<GeometryLayer> layers;
    std::size_t used = 0;
};

}  // namespace nimbrel
