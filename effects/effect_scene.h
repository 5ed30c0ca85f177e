#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nimbrel/effects/effect_description.h>
#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/neighbour_search.h>
#include <nimbrel/engine/random_source.h>
#include <nimbrel/engine/rgb_color.h>
#include <nimbrel/engine/space_warp.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel {

class PixelBuffer;
struct ParticleVertex;
class Surface;
class SpotEmitter;
class SpriteSheetCache;

// A scene built from an effect file: it owns its warps and emitters, built in file order (the
// warps, then the emitters; a particle_forces warp, which needs its emitter, right after the
// emitters), and plays them as the format says:
// - Step (a tick's work) steps every emitter once, in file order;
// - FollowPointer (a frame's first work) moves every object that follows the pointer, warps
//   first, then emitters, each in file order;
// - Draw draws the visible walls, then every emitter, in file order;
// - Emit calls Emit on every emitter in file order (Return); ToggleBlend flips every emitter's
//   blend flag (Space).
// Not synchronised: like an emitter, a scene must not be stepped while it is drawn or emitted
// into.
class EffectScene {
  public:
    // Builds the scene of a checked description (ReadEffect). Throws EffectError when a
    // sprite sheet cannot be loaded, and std::bad_alloc when memory runs out.
    explicit EffectScene(EffectDescription description);
    ~EffectScene();
    EffectScene(const EffectScene&) = delete;
    EffectScene& operator=(const EffectScene&) = delete;

    void Step();
    // The live particles of all emitters together.
    std::int64_t ParticleCount() const;
    // Each follower takes the position
    //   x = float(double(float(mouseX - offsetX)) + double(dx)), y likewise,
    // where mouseX - offsetX is an exact integer difference.
    void FollowPointer(std::int32_t mouseX, std::int32_t mouseY, std::int32_t offsetX,
                       std::int32_t offsetY);
    void Draw(Surface& surface) const;
    // The same, into the caller's own pixels (the same colours as onto a Surface).
    void Draw(PixelBuffer& buffer) const;
    // The visible walls alone, as Draw draws them first.
    void DrawWalls(Surface& surface) const;
    // The visible walls' pixels in a width by height picture as quads for the GPU, one a pixel
    // (see LineQuads in line_drawing.h), written while vertices has room. Returns how many
    // pixels the walls have in all, so that a first call with no room sizes the array. The walls
    // never move: one filling serves every frame.
    std::int64_t FillWallVertices(std::span<ParticleVertex> vertices, std::int32_t width,
                                  std::int32_t height) const;
    void Emit();
    void ToggleBlend();
    // How every emitter's particle-to-particle warps find their sources (Plain for
    // --brute-force; the particles are the same either way).
    void SetNeighbourSearch(NeighbourSearch mode);

    // The emitters in file order.
    std::int32_t EmitterCount() const { return static_cast<std::int32_t>(emitters.size()); }
    const Emitter& EmitterAt(std::int32_t index) const { return *emitters[index].emitter; }
    Emitter& EmitterAt(std::int32_t index) { return *emitters[index].emitter; }
    std::int32_t WarpCount() const { return static_cast<std::int32_t>(warps.size()); }
    SpaceWarp& WarpAt(std::int32_t index) { return *warps[index].warp; }
    // By name; null when there is none.
    Emitter* FindEmitter(std::string_view name);
    SpaceWarp* FindWarp(std::string_view name);

    // What the scene was built from.
    const EffectDescription& Description() const { return description; }

  private:
    friend class SceneAssembly;

    // Both Draws: Target is Surface or PixelBuffer.
    template <class Target>
    void DrawOnto(Target& target) const;

    struct OwnedWarp {
        std::shared_ptr<void> owner;  // the warp itself, released with its own type
        SpaceWarp* warp = nullptr;
    };
    struct OwnedEmitter {
        std::shared_ptr<void> owner;
        Emitter* emitter = nullptr;
        SpotEmitter* spot = nullptr;  // the same emitter when it is a spot emitter
    };
    struct Follower {
        float* x = nullptr;
        float* y = nullptr;
        float dx = 0.0f;
        float dy = 0.0f;
    };
    struct Line {
        Vector2 start;
        Vector2 end;
        RgbColor colour;
    };

    EffectDescription description;
    // Every sheet and mask, decoded once; declared first so that it outlives the emitters.
    std::unique_ptr<SpriteSheetCache> sheets;
    // Every emitter's draws, in the order the emitters emit; at the default state when built.
    RandomSource random;
    std::vector<OwnedWarp> warps;        // file order
    std::vector<OwnedEmitter> emitters;  // file order
    std::vector<Follower> followers;     // warps first, then emitters, in file order
    std::vector<Line> lines;             // visible walls, in file order
};

}  // namespace nimbrel
