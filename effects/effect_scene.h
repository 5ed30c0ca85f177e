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
#include <nimbrel/engine/placement.h>
#include <nimbrel/engine/random_source.h>
#include <nimbrel/engine/rgb_color.h>
#include <nimbrel/engine/scene_stepper.h>
#include <nimbrel/engine/space_warp.h>
#include <nimbrel/engine/vector2.h>
#include <nimbrel/render/camera.h>

namespace nimbrel {

class JobSystem;
class PixelBuffer;
struct ParticleVertex;
class Surface;
class SpotEmitter;
class SpriteSheetCache;

namespace detail {
class StateReader;
class StateWriter;
}  // namespace detail

// A scene built from an effect file: it owns its warps and emitters, built in file order (the
// warps, then the emitters; a particle_forces warp, which needs its emitter, right after the
// emitters), and plays them as the format says:
// - Step (a tick's work) steps every emitter once, in file order;
// - FollowPointer (a frame's first work) moves every object that follows the pointer, warps
//   first, then emitters, each in file order;
// - Draw draws the visible walls, then every emitter, in file order;
// - Emit calls Emit on every emitter in file order (Return); ToggleBlend flips every emitter's
//   blend flag (Space);
// - Place puts the whole effect somewhere (see Place); Play, Stop and Trigger drive emission;
// - a file's "prewarm_steps" are stepped by the constructor, so the scene starts as one that has
//   been stepped that many times.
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
    // The job system Step hands independent emitters to (see SceneStepper), and Draw into a
    // PixelBuffer bands of rows; null, the default, does all on the calling thread. Not owned.
    // The particles and the pictures are the same either way, bit for bit.
    void SetJobSystem(JobSystem* jobSystem) { jobs = jobSystem; }
    JobSystem* GetJobSystem() const { return jobs; }
    // The live particles of all emitters together.
    std::int64_t ParticleCount() const;
    // Each follower takes the position
    //   x = float(double(float(mouseX - offsetX)) + double(dx)), y likewise,
    // where mouseX - offsetX is an exact integer difference.
    void FollowPointer(std::int32_t mouseX, std::int32_t mouseY, std::int32_t offsetX,
                       std::int32_t offsetY);
    // A camera (render/camera.h) moves every drawn pixel, walls and particles, by its offset:
    // a scrolling game draws the scene without moving it.
    void Draw(Surface& surface, const Camera& camera = {}) const;
    // The same, into the caller's own pixels (the same colours as onto a Surface).
    void Draw(PixelBuffer& buffer, const Camera& camera = {}) const;
    // The visible walls alone, as Draw draws them first.
    void DrawWalls(Surface& surface, const Camera& camera = {}) const;
    // The visible walls' pixels in a width by height picture as quads for the GPU, one a pixel
    // (see LineQuads in line_drawing.h), written while vertices has room. Returns how many
    // pixels the walls have in all, so that a first call with no room sizes the array. The walls
    // move only when the scene is placed or the camera moves: one filling serves every frame
    // until then.
    std::int64_t FillWallVertices(std::span<ParticleVertex> vertices, std::int32_t width,
                                  std::int32_t height, const Camera& camera = {}) const;
    void Emit();
    void ToggleBlend();

    // The effect's placement (engine/placement.h): where the file's coordinates start, its turn
    // and its scale; the identity until placed. Placing, in this order:
    // 1. the live particles of every emitter of "space" "local", in file order, are carried from
    //    the old placement to the new one, positions by Placement::Carry and velocities by
    //    Placement::CarryTurn (nothing moves when the two are the same);
    // 2. every object that does not follow the pointer goes where the new placement maps its
    //    file values, warps then emitters in file order: points (positions, centres, line ends,
    //    kill box corners: a kill box keeps its sides along the axes, spanned by its mapped
    //    corners) by Map, lengths (radii, max_range and min_range when 0 or more) by Length;
    //    directions and strengths (fields, drag, turbulence, speeds of warps) stay as they are;
    // 3. every emitter turns and scales what it emits (SpotEmitter::SetEmissionTurn), and the
    //    visible walls are drawn where their mapped ends are.
    // Particles of "space" "world" (the default) stay where they were emitted.
    void Place(const Placement& placement);
    const Placement& GetPlacement() const { return placement; }

    // Restart: the scene as just built from the same description (particles, schedules, its own
    // random source afresh, blending, play state, followers, prewarm_steps stepped again), placed
    // where this one stands, with this one's neighbour search per emitter and job system. So
    // the same calls after it give the same particles as the first time. Throws as the
    // constructor does.
    std::unique_ptr<EffectScene> Restarted() const;

    // Stop: no emitter runs its schedule (the live particles go on, children and events too)
    // until Play. Playing from the start.
    void Play();
    void Stop();
    bool Playing() const { return playing; }
    // A burst on demand: every emitter with bursts in file order emits, at once, one batch of
    // the counts of all its bursts added up (capped at 2^31 - 1). True when any emitter has
    // bursts.
    bool Trigger();
    // Whether any emitter has bursts.
    bool HasBursts() const;
    // Whether the file makes any emitter blend ("blend" true, or a "blend_mode" without
    // "blend"); ToggleFileBlend flips the blend flag of those emitters only, and answers false,
    // changing nothing, when there are none.
    bool BlendsInFile() const;
    bool ToggleFileBlend();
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

    // --- Saved state (docs/state-format.md) ---
    // Everything that decides the scene's future beyond its description, framed as an effect
    // scene's state: the random source; every emitter's particles, lifetime offsets, schedule
    // progress, blend flag and emission point (which the pointer and parent particles move);
    // the point attractors' positions and the particle forces' phases; every follower's place.
    // The neighbour index is rebuilt from the particles. The fingerprint is the hash of the
    // description as WriteEffect writes it, so a state of another effect is refused. The bytes
    // are the same on every platform for the same state.
    std::vector<std::uint8_t> SaveState() const;
    // The same into bytes, resized to it (a vector already of that size is reused as it is).
    void SaveState(std::vector<std::uint8_t>& bytes) const;
    // Replaces the scene's state by the saved one; stepping on gives what the saved scene's
    // steps would have. Throws StateError, changing nothing, for bytes that are truncated,
    // corrupt, of another format version or of another effect.
    void RestoreState(std::span<const std::uint8_t> bytes);
    // The checksum that SaveState's bytes end with, without writing them: cheap enough for
    // every step.
    std::uint64_t StateHash() const;
    std::uint64_t StateFingerprint() const { return fingerprint; }

    // The payload alone, for a state that holds this scene's (the Water demo's): written, or
    // read and checked against this scene, giving what commits it (nothing is applied before).
    void WriteStatePayload(detail::StateWriter& writer) const;
    std::function<void()> ReadStatePayload(detail::StateReader& reader);

  private:
    friend class SceneAssembly;

    // Both Draws: Target is Surface or PixelBuffer.
    template <class Target>
    void DrawOnto(Target& target, const Camera& camera) const;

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
    std::uint64_t fingerprint = 0;
    JobSystem* jobs = nullptr;
    SceneStepper stepper;
    std::vector<Emitter*> stepList;  // the emitters in file order, for the stepper
    Placement placement;
    bool playing = true;
    std::vector<std::function<void(const Placement&)>> placers;  // warps, then emitters
    std::vector<Emitter*> localEmitters;                         // file order
    std::vector<Emitter*> fileBlending;                          // file order
    std::vector<OwnedWarp> warps;                                // file order
    std::vector<OwnedEmitter> emitters;                          // file order
    std::vector<Follower> followers;  // warps first, then emitters, in file order
    std::vector<Line> lines;          // visible walls, in file order, where they are drawn
    std::vector<Line> fileLines;      // the same in the file's coordinates
};

}  // namespace nimbrel
