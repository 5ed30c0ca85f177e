#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <nimbrel/engine/emission_schedule.h>
#include <nimbrel/engine/event_emission.h>
#include <nimbrel/engine/neighbour_search.h>
#include <nimbrel/engine/particle.h>
#include <nimbrel/engine/particle_look.h>
#include <nimbrel/engine/random_source.h>
#include <nimbrel/engine/rgb_color.h>
#include <nimbrel/engine/rgba_color.h>
#include <nimbrel/engine/space_warp.h>
#include <nimbrel/engine/sprite_sheet.h>

namespace nimbrel {

class SpotEmitter;

namespace detail {
class EmitterAccess;
class NeighbourIndex;
class StateReader;
class StateWriter;
}  // namespace detail

// The abstract base of every emitter: a fixed-capacity pool of particles, live ones packed at the
// front, and an ordered list of warps in two groups, force warps first, collision warps after.
// Capacities are fixed at construction; nothing grows and nothing allocates after it.
// Not synchronised: Emit, Step, AddWarp, RemoveWarp, Restart and RemoveParticle must not overlap
// on one emitter, nor with reading it (the drawing library's DrawParticles,
// render/particle_drawing.h, reads it), nor the steps of emitters that share a random source.
//
// A slot outside its range (the live particles' for particles, the registered warps' for warps)
// changes nothing and is never read: RemoveParticle ignores it, and every query by slot
// (WarpAt, ParticleLifetime, ParticleColor, ParticleSize, ParticleAlpha) throws
// std::out_of_range.
class Emitter {
  public:
    static constexpr std::int32_t kMaxCollisionPasses = 3;
    // The most warp slots one emitter takes (8 bytes each); as many as the effect loader allows
    // a whole scene.
    static constexpr std::int32_t kMaxWarpCapacity = 1'048'576;

    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;
    // Virtual: an emitter may be destroyed through any of its bases (a RingEmitter through a
    // SpotEmitter*, an EffectScene's std::unique_ptr<Emitter>).
    virtual ~Emitter();

    // Creates one batch of particles; false when the pool ran full.
    virtual bool Emit() = 0;

    // Registers a warp in its group. False, changing nothing, for a null warp or a full list.
    // A force warp registered after collision warps takes the slot of the first of them, which
    // moves to the end of the list.
    bool AddWarp(SpaceWarp* warp);
    // Takes warp out of the list (at its first slot, if it was registered more than once): the
    // warps after it move up one slot each, so both groups keep their order. False, changing
    // nothing, for a null warp or one not registered. Not owned, the warp is not destroyed.
    bool RemoveWarp(const SpaceWarp* warp);

    // Retires the live particle at index by moving the last live particle into its slot.
    // An index outside the live range is ignored.
    void RemoveParticle(std::int32_t index);

    // Retires every particle at once and starts the schedule over from step 0, as the emitter
    // was built: the next step emits what the first step did. Settings, warps, the child and
    // the random source stay as they are (a source shared with other emitters is not touched).
    // Not during a step.
    void Restart();

    // Advances the live particles by one step: first the emission schedule's particles for this
    // step are emitted (through Emit, so they take this step too); then for each particle, slot
    // by slot, its age, retirement past its lifetime, force warps (a force warp answering Retire
    // retires it at once, the remaining warps unapplied), up to three collision passes,
    // movement, and the child emitter. Last, the events of the step are set off (see
    // SetOnDeath). While Emitting() is false the schedule neither advances nor emits; the rest
    // runs. A particle retired in the step is replaced in its slot by the last live particle
    // (RemoveParticle), and that particle skips the rest of this step: it is not aged, moved or
    // warped until the next. So three particles of lifetime 1 emitted together leave one alive
    // after two steps, still at age 1 and where the first step left it; the third step retires
    // it. Stored results depend on this order.
    void Step();

    // Emits one batch of count particles, as the schedule's batches are emitted (count takes the
    // place of the emit count); false when the pool ran full.
    bool EmitBatch(std::int32_t count);
    // Whether Step runs the schedule; true by default. Off, the schedule waits where it is.
    bool& Emitting() { return emitting; }
    bool Emitting() const { return emitting; }

    // Events: a particle dies when it retires of age or a force warp retires it; it hits when a
    // collision warp answered Contact for it in the step. Step records each event as it happens,
    // in slot order, with the particle's position and velocity at that point (for a hit, after
    // the step moved it), and sets them off in that order after every particle has been
    // stepped: for each, the target's emission point takes the position (as a child's does),
    // then target->EmitBatch(count) runs with the inherited velocity
    // h = (float(double(share) * double(vx)), float(double(share) * double(vy))) added, as
    // float sums, to each new particle's velocity. The particles set off are not stepped by
    // this step of this emitter (a target later in a scene's order steps them in the same
    // scene step). The first call allocates the list of pending events: 2 x capacity entries
    // of 32 bytes; events past that many in one step (possible only when targets emit into this
    // emitter during its own step) are not recorded.
    void SetOnDeath(const EventEmission& emission);
    void SetOnHit(const EventEmission& emission);
    const EventEmission& OnDeath() const { return onDeath; }
    const EventEmission& OnHit() const { return onHit; }

    std::int32_t ParticleCount() const { return particleCount; }
    std::int32_t ParticleCapacity() const { return particleCapacity; }
    // Records 0 to ParticleCount() - 1 are the live particles, in no meaningful order.
    const Particle* Particles() const { return particles.get(); }
    Particle* Particles() { return particles.get(); }

    std::int32_t WarpCount() const { return warpCount; }
    std::int32_t WarpCapacity() const { return warpCapacity; }
    // Index of the first collision warp, which is also the number of force warps.
    std::int32_t FirstCollisionWarp() const { return firstCollisionWarp; }
    // The registered warp in slot index (0 to WarpCount() - 1), never null.
    SpaceWarp* WarpAt(std::int32_t index) const;

    void SetStartColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    void SetEndColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    RgbColor StartColor() const { return startColor; }
    RgbColor EndColor() const { return endColor; }

    // Steps a particle lives; it is retired in the first step that visits it with its age
    // exceeding this (a particle moved into a retired one's slot is not visited in that step, so
    // it may outlive its lifetime by a step or more: see Step). Also the length of the colour
    // ramp.
    std::int32_t& Lifetime() { return lifetime; }
    std::int32_t Lifetime() const { return lifetime; }
    // Average each drawn particle with the pixel already on the surface.
    bool& Blend() { return blend; }
    bool Blend() const { return blend; }

    // Each particle's lifetime is Lifetime() plus its own offset, drawn at emission uniformly
    // from -spread to spread (the sign of the spread does not matter): with one random draw d,
    // offset = -|spread| + (d * (2 |spread| + 1)) / 32768 in 64-bit integers, after the speed's
    // draw; no draw and offset 0 when the spread is 0. The sum is clamped to the 32-bit range.
    std::int32_t& LifetimeSpread() { return lifetimeSpread; }
    std::int32_t LifetimeSpread() const { return lifetimeSpread; }
    // The lifetime of the live particle in slot index (0 to ParticleCount() - 1).
    std::int32_t ParticleLifetime(std::int32_t index) const;
    // Per slot, each live particle's own offset from Lifetime(), 0 without a spread: a drawing
    // loop reads it and asks ParticleLifetime only where it is not 0.
    const std::int32_t* LifetimeOffsets() const { return lifetimeOffsets.get(); }

    // Emission over time, run by Step; empty by default, so Step emits nothing by itself.
    EmissionSchedule& Schedule() { return schedule; }
    const EmissionSchedule& Schedule() const { return schedule; }

    // How particles look: the colour gradient (replacing the ramp of the start and end
    // colours), the size and alpha curves, the shape and the blend mode (see particle_look.h).
    void SetColorGradient(std::optional<ColorGradient> gradient) { look.gradient = gradient; }
    void SetSizeCurve(std::optional<LifeCurve> curve) { look.size = curve; }
    void SetAlphaCurve(std::optional<LifeCurve> curve) { look.alpha = curve; }
    void SetShape(ParticleShape shape) { look.shape = shape; }
    // The mode used while Blend() is on; Replace while it is off.
    void SetBlendMode(BlendMode mode) {
        look.blendMode = mode;
        look.blendModeChosen = true;
    }
    BlendMode GetBlendMode() const { return look.blendMode; }
    const ParticleLook& Look() const { return look; }
    // The figure looks (particle_look.h, particle_figure.h); all off by default.
    void SetEdges(EdgeMode edges) { look.edges = edges; }
    void SetOrientation(Orientation orientation) { look.orientation = orientation; }
    void SetStreak(float streak) { look.streak = streak; }
    void SetDrawn(bool drawn) { look.drawn = drawn; }
    void SetSpriteLook(const SpriteLook& sprite) { look.sprite = sprite; }
    void SetSecondGradient(std::optional<ColorGradient> gradient) {
        look.secondGradient = gradient;
    }
    // The bands new particles draw their traits from. The first call with a band set allocates
    // one ParticleTraits a slot (capacity of them), so make it before stepping; particles
    // already live keep the default traits.
    void SetVariation(const ParticleVariation& variation);
    // The order Draw visits the live particles in.
    void SetDrawOrder(DrawOrder order);
    // The traits of the live particle in slot index (0 to ParticleCount() - 1); the defaults
    // when the emitter has no variation. Throws std::out_of_range like the queries below.
    ParticleTraits Traits(std::int32_t index) const;
    // Per slot, moved with its particle; null until SetVariation sets a band.
    const ParticleTraits* TraitsData() const { return traits.get(); }
    ParticleTraits* TraitsData() { return traits.get(); }
    // Slots 0 to ParticleCount() - 1 in the order Draw visits them, worked out now into
    // sequence, which must hold ParticleCount() entries; false, writing nothing, for
    // DrawOrder::Pool. It only reads the emitter, so draws of one emitter may overlap.
    bool DrawSequence(std::int32_t* sequence) const;

    // A particle's colour (with its alpha) and size in pixels at age over lifetime, as drawn.
    RgbaColor ColorAt(std::int32_t age, std::int32_t lifetime) const;
    float SizeAt(std::int32_t age, std::int32_t lifetime) const;
    // The same for the live particle in slot index (0 to ParticleCount() - 1), at its age over
    // its own lifetime.
    RgbaColor ParticleColor(std::int32_t index) const;
    float ParticleSize(std::int32_t index) const;
    std::uint8_t ParticleAlpha(std::int32_t index) const { return ParticleColor(index).alpha; }
    // ParticleColor and ParticleSize of the live slots first to first + count - 1, bit for bit,
    // into colours[0 .. count - 1] and sizes[0 .. count - 1] (either may be null to skip it):
    // one mode guard and one choice of look for the whole range, not one a particle. Throws
    // std::out_of_range unless 0 <= first, 0 <= count and first + count <= ParticleCount().
    void ComputeLooks(std::int32_t first, std::int32_t count, RgbaColor* colours,
                      float* sizes) const;

    // Draw particles as cells of the sprite sheet instead of single pixels.
    void SetUseImage(bool useImage) { this->useImage = useImage; }
    bool UseImage() const { return useImage; }
    // The sprite sheet the cells come from; empty until one is put here.
    SpriteSheet& Sheet() { return sheet; }
    const SpriteSheet& Sheet() const { return sheet; }

    // An emitter fired at every processed particle's position by Step; null for none.
    // Not owned: it must outlive every step. It may be this emitter itself.
    void SetChild(SpotEmitter* child) { this->child = child; }
    SpotEmitter* Child() const { return child; }

    // The source every random draw of this emitter comes from (its placement, angle, speed and
    // lifetime draws); null, the default, for the calling thread's (ThreadRandomSource). Not
    // owned: it must outlive every Emit and Step. Emitters sharing a source draw from it in the
    // order they emit, as a scene's do.
    void SetRandomSource(RandomSource* source) { randomSource = source; }
    RandomSource* GetRandomSource() const { return randomSource; }

    // How particle-to-particle warps reading this emitter find their sources; Indexed by default.
    void SetNeighbourSearch(NeighbourSearch mode) { neighbourSearch = mode; }
    NeighbourSearch GetNeighbourSearch() const { return neighbourSearch; }

    // --- Saved state (engine/state_format.h, docs/state-format.md) ---
    // What this emitter's steps change, framed as an emitter's state: the live particles with
    // their lifetime offsets, the schedule's progress (steps done and the carry), the blend and
    // Emitting flags and the state of its random source (GetRandomSource, or the thread's). Its
    // fingerprint holds the particle and warp capacities and the number of warps; settings
    // (emission point, colours, lifetime, the warps themselves) stay the caller's, so restore into
    // an emitter built and set alike. The bytes are the same on every platform for the same state.
    std::vector<std::uint8_t> SaveState() const;
    // The same into bytes, resized to it (a vector already of that size is reused as it is).
    void SaveState(std::vector<std::uint8_t>& bytes) const;
    // Replaces this emitter's state by the saved one. Throws StateError, changing nothing, for
    // bytes that are truncated, corrupt, of another format version or of another emitter.
    void RestoreState(std::span<const std::uint8_t> bytes);
    // The checksum that SaveState's bytes end with (state_hash.h), without writing them: the
    // same for the same state on every platform.
    std::uint64_t StateHash() const;

    // This emitter's part of a scene's state: written, then read and checked against this
    // emitter into a StateSection (which points into the bytes read), then committed once
    // every part of the scene has been checked.
    struct StateSection {
        std::int32_t count = 0;
        bool blend = false;
        bool emitting = true;
        std::int64_t scheduleSteps = 0;
        std::uint64_t scheduleCarry = 0;
        const std::uint8_t* particles = nullptr;        // count records of 20 bytes
        const std::uint8_t* lifetimeOffsets = nullptr;  // count 32-bit integers
        const std::uint8_t* traits = nullptr;           // count of kTraitBytes, with variation only
    };
    static constexpr std::size_t kTraitBytes = 24;
    void WriteStateSection(detail::StateWriter& writer) const;
    StateSection ReadStateSection(detail::StateReader& reader) const;
    void CommitStateSection(const StateSection& section);

  protected:
    // Throws std::invalid_argument, before allocating, for a negative capacity or a warp capacity
    // above kMaxWarpCapacity; propagates std::bad_alloc (or std::length_error) when the pool does
    // not fit in memory.
    Emitter(std::int32_t particleCapacity, std::int32_t warpCapacity);

    // The batch size Emit works to: scheduledBatch while the step emits its schedule's
    // particles, emitCount otherwise.
    std::int32_t BatchSize(std::int32_t emitCount) const {
        return scheduledBatch >= 0 ? scheduledBatch : emitCount;
    }
    // One draw for a new particle's lifetime offset, or none and 0 when the spread is 0.
    std::int32_t DrawLifetimeOffset() const;
    // The source this emitter's draws come from: the one it was given, else the thread's.
    RandomSource& Random() const {
        return randomSource != nullptr ? *randomSource : ThreadRandomSource();
    }
    // Makes record live in the first free slot, with its lifetime offset; the pool must have
    // room.
    void AppendRecord(const Particle& record, std::int32_t lifetimeOffset);
    // The last live particle draws its traits from the variation's bands (particle_variation.h);
    // nothing is drawn while no band is set.
    void DrawTraitsOfLast();

  private:
    // The fingerprint of an emitter's own state.
    std::uint64_t StateFingerprint() const;
    // The phases of Step, in order (emitter_step.cpp).
    struct ForcePass {
        std::int32_t warps;   // the leading force warps applied to all at once
        std::int32_t passed;  // slots 0 to passed - 1 have had them, and are aged
    };
    class StepScope;
    void EmitScheduled();
    ForcePass RunForcePass();
    SpaceWarp::MissBox CollisionMissBox() const;
    // Inline in the step's own file, the hot path: declared so, because nothing else defines them.
    inline void StepParticle(std::int32_t i, ForcePass pass, SpaceWarp::MissBox around);
    inline WarpResult ApplyForceWarps(Particle& particle, std::int32_t firstWarp);
    inline std::int32_t ResolveCollisions(Particle& particle, SpaceWarp::MissBox around);
    inline void FireChild(Vector2 position);
    // With NIMBREL_CHECKS, aborts when the pool, the warp list or the neighbour index is broken.
    void CheckInvariants() const;

    // How many force warps at the head of the list Step may apply to all particles at once.
    std::int32_t ForcePassWarps() const;
    // Whether the particle in slot i lives through this step's ageing.
    inline bool Lives(std::int32_t i) const;
    void RequireLiveSlot(std::int32_t index) const;
    // Records the particle in slot index for an event of emission, when it is active; the
    // recorded events are set off after the step.
    void RecordEvent(const EventEmission& emission, std::int32_t index);
    void SetOffEvents();
    void AllocatePendingEvents();

    RgbColor startColor;
    RgbColor endColor;
    bool blend = false;
    std::unique_ptr<Particle[]> particles;
    std::unique_ptr<SpaceWarp*[]> warps;
    SpotEmitter* child = nullptr;
    RandomSource* randomSource = nullptr;
    std::int32_t firstCollisionWarp = 0;
    std::int32_t warpCapacity = 0;
    std::int32_t warpCount = 0;
    std::int32_t particleCapacity = 0;
    std::int32_t particleCount = 0;
    std::int32_t lifetime = 0;
    bool useImage = false;
    NeighbourSearch neighbourSearch = NeighbourSearch::Indexed;
    std::int32_t processingSlot = -1;
    // Kept current by Step and RemoveParticle; never null.
    std::unique_ptr<detail::NeighbourIndex> neighbourIndex;
    // Per slot, moved with its particle.
    std::unique_ptr<std::int32_t[]> lifetimeOffsets;
    std::int32_t lifetimeSpread = 0;
    std::int32_t scheduledBatch = -1;
    EmissionSchedule schedule;
    ParticleLook look;
    std::unique_ptr<ParticleTraits[]> traits;
    SpriteSheet sheet;
    bool emitting = true;
    EventEmission onDeath;
    EventEmission onHit;
    // The step's events in the order they happened: the particle's state and its emission.
    struct PendingEvent {
        Particle particle;
        const EventEmission* emission;
    };
    std::unique_ptr<PendingEvent[]> pendingEvents;
    std::int64_t pendingCount = 0;
    std::int64_t pendingCapacity = 0;

    // The neighbour index, the processing slot and the checks, for warps and tests.
    friend class detail::EmitterAccess;
};

}  // namespace nimbrel
