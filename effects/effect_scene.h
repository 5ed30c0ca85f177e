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

// A scene built from an effect file: it owns its warps and emitters (each by std::unique_ptr),
// built in file order (the warps, then the emitters; a particle_forces warp, which needs its
// emitter, right after the emitters), and its random source, and plays them as the format says:
// - Step (a tick's work) steps every emitter once, in file order;
// - FollowPointer (a frame's first work) moves every object that follows the pointer, warps
//   first, then emitters, each in file order;
// - Draw draws the visible walls, then every emitter, in file order;
// - Emit calls Emit on every emitter in file order (Return); ToggleBlend flips every emitter's
//   blend flag (Space).
// Randomness: every emitter draws from the scene's source (Random()), in the order the emitters
// emit, unless it has a "seed" of its own, which gives it a source of its own. The scene's
// source starts at RandomSource::StateOfSeed of the file's top-level "seed", or at the default
// state 1 without one; an emitter's own at StateOfSeed of its seed. So the same description
// and the same calls give the same particles, bit for bit, on any thread and in any process.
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

    // Puts the scene back as its constructor left it, so that the same calls from here on give
    // the same particles as from construction, on any thread: every emitter's particles
    // retired and its schedule at step 0; the random sources at their starting states; the
    // blend flags (ToggleBlend) as built; whatever follows the pointer, and every attractor
    // that a particle_forces warp moves, at its position as built; each particle_forces warp's
    // rotation at phase 0. Settings changed through the objects themselves since (colours, a
    // warp's strength) stay as set. Objects keep their identity: references stay valid.
    void Restart();
    // The same with the scene's source started at seed, for this and every later Restart, as if
    // the file's top-level "seed" were seed; Description().seed becomes it, folded to 32 bits
    // as RandomSource::StateOfSeed folds it (the same state). Emitters with a seed of their own
    // keep theirs.
    void Restart(std::uint64_t seed);
    // The source of every emitter without a seed of its own. Its state may be read and set
    // between calls (SetState), as a saved game would.
    RandomSource& Random() { return random; }
    const RandomSource& Random() const { return random; }
    // How every emitter's particle-to-particle warps find their sources (Plain for
    // --brute-force; the particles are the same either way).
    void SetNeighbourSearch(NeighbourSearch mode);

    // The emitters in file order.
    std::int32_t EmitterCount() const { return static_cast<std::int32_t>(emitters.size()); }
    // The references stay valid for the scene's life, Restart included.
    const Emitter& EmitterAt(std::int32_t index) const { return *emitters[index].emitter; }
    Emitter& EmitterAt(std::int32_t index) { return *emitters[index].emitter; }
    std::int32_t WarpCount() const { return static_cast<std::int32_t>(warps.size()); }
    SpaceWarp& WarpAt(std::int32_t index) { return *warps[index]; }
    const SpaceWarp& WarpAt(std::int32_t index) const { return *warps[index]; }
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
    // The scene's source's starting state: from the description's seed, or the default.
    std::uint32_t StartingState() const;

    struct OwnedEmitter {
        std::unique_ptr<Emitter> emitter;
        SpotEmitter* spot = nullptr;  // the same emitter when it is a spot emitter
        // The emitter's own source, when it has a seed of its own; null when it draws from the
        // scene's.
        std::unique_ptr<RandomSource> ownRandom;
        std::uint32_t seed = 0;  // of its own source
        // As built, for Restart.
        bool blend = false;
        Vector2 position;
    };
    struct Follower {
        std::function<void(Vector2)> moveTo;  // through the object's setter
        float dx = 0.0f;
        float dy = 0.0f;
    };
    struct Line {
        Vector2 start;
        Vector2 end;
        RgbColor colour;
    };

    EffectDescription description;
    // The draws of every emitter without a seed of its own, in the order the emitters emit.
    RandomSource random;
    std::vector<std::unique_ptr<SpaceWarp>> warps;  // file order
    std::vector<OwnedEmitter> emitters;             // file order
    std::vector<Follower> followers;                // warps first, then emitters, in file order
    std::vector<Line> lines;                        // visible walls, in file order
    // What Restart does for the warps, registered by their build functions, in build order.
    std::vector<std::function<void()>> warpRestarts;
};

}  // namespace nimbrel
