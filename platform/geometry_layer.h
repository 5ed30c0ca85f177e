#pragma once

#include <cstddef>
#include <cstdint>

namespace nimbrel {

// How a layer's triangles combine with the pixels under them: written over them, mixed by the
// vertex alpha (source over), or added by it (saturating).
enum class LayerBlend : std::uint8_t {
    None,
    Blend,
    Add,
};

// Bytes of one vertex of a layer: position as two floats at byte 0, colour as four bytes (red
// first) at byte 8, texture coordinates as two floats at byte 12; SDL_Vertex's layout, and that
// of the drawing library's ParticleVertex.
inline constexpr std::size_t kLayerVertexBytes = 20;

// Triangles that a window draws over the surface it presents, on the GPU: indexCount indices
// into vertexCount vertices, three a triangle. The arrays stay the caller's. Untextured, or
// with round set through a white disc texture (opaque inside the circle that touches the
// middles of the texture's edges, transparent outside), for round particles.
struct GeometryLayer {
    const void* vertices = nullptr;
    std::int32_t vertexCount = 0;
    const std::int32_t* indices = nullptr;
    std::int32_t indexCount = 0;
    LayerBlend blend = LayerBlend::None;
    bool round = false;
};

}  // namespace nimbrel
