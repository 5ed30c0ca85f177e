#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <nimbrel/engine/emission_schedule.h>
#include <nimbrel/engine/image_class.h>
#include <nimbrel/engine/neighbour_search.h>
#include <nimbrel/engine/particle.h>
#include <nimbrel/engine/particle_look.h>
#include <nimbrel/engine/random_source.h>
#include <nimbrel/engine/rgb_color.h>
#include <nimbrel/engine/rgba_color.h>
#include <nimbrel/engine/space_warp.h>

namespace nimbrel {

class PixelBuffer;
class SpotEmitter;
class Surface;
class SW_ParticleForces;

namespace detail {
class NeighbourIndex;
}

// What an emitter's neighbour index has done since the emitter was built.
struct NeighbourIndexCounts {
    std::int64_t builds = 0;           // the index was built from the pool's positions
    std::int64_t answeredQueries = 0;  // a particle-to-particle warp got its sources from it
    std::size_t memoryBytes = 0;       // allocated now: 0 until the first build
};

// The abstract base of every emitter: a fixed-capacity pool of particles, live ones packed at the
// front, and an ordered list of warps in two groups, force warps first, collision warps after.
// Capacities are fixed at construction; nothing grows and nothing allocates after it.
// Not synchronised: Emit, Step, AddWarp, RemoveWarp, Restart, RemoveParticle and Draw must not
// overlap on one emitter, nor the draws of emitters that share a random source.
class Emitter : public ImageClass {
  public:
    static constexpr std::int32_t kMaxCollisionPasses = 3;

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

    // Advances every live particle by one step: first the emission schedule's particles for this
    // step are emitted (through Emit, so they take this step too); then for each particle its
    // age, retirement past its lifetime, force warps (a force warp answering Retire retires it
    // at once, the remaining warps unapplied), up to three collision passes, movement, and the
    // child emitter.
    void Step();

    // Draws every live particle onto surface. Defined by the drawing library.
    void Draw(Surface& surface) const;
    // Draws every live particle into buffer, the caller's own pixels, with the same colours as
    // Draw onto a Surface of the same size and contents. Defined by the drawing library.
    void Draw(PixelBuffer& buffer) const;

    std::int32_t ParticleCount() const { return particleCount; }
    std::int32_t ParticleCapacity() const { return particleCapacity; }
    // Records 0 to ParticleCount() - 1 are the live particles, in no meaningful order.
    const Particle* Particles() const { return particles.get(); }
    Particle* Particles() { return particles.get(); }

    std::int32_t WarpCount() const { return warpCount; }
    std::int32_t WarpCapacity() const { return warpCapacity; }
    // Index of the first collision warp, which is also the number of force warps.
    std::int32_t FirstCollisionWarp() const { return firstCollisionWarp; }
    // The registered warp in slot index (0 to WarpCount() - 1), or null outside that range.
    SpaceWarp* WarpAt(std::int32_t index) const;

    void SetStartColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    void SetEndColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    RgbColor StartColor() const { return startColor; }
    RgbColor EndColor() const { return endColor; }

    // Steps a particle lives; it is retired in the step in which its age exceeds this. Also the
    // length of the colour ramp.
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
    // The lifetime of the live particle in slot index (0 to ParticleCount() - 1); any other
    // index throws std::out_of_range, as do the other queries by slot below.
    std::int32_t ParticleLifetime(std::int32_t index) const;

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

    // A particle's colour (with its alpha) and size in pixels at age over lifetime, as drawn.
    RgbaColor ColorAt(std::int32_t age, std::int32_t lifetime) const;
    float SizeAt(std::int32_t age, std::int32_t lifetime) const;
    // The same for the live particle in slot index (0 to ParticleCount() - 1), at its age over
    // its own lifetime.
    RgbaColor ParticleColor(std::int32_t index) const;
    float ParticleSize(std::int32_t index) const;
    std::uint8_t ParticleAlpha(std::int32_t index) const { return ParticleColor(index).alpha; }

    // Draw particles as cells of the sprite sheet instead of single pixels.
    void SetUseImage(bool useImage) { this->useImage = useImage; }
    bool UseImage() const { return useImage; }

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
    NeighbourIndexCounts GetNeighbourIndexCounts() const;
    // For tests: what is wrong with the neighbour index's lists for the pool as it is now, or
    // empty. Meaningful between a step and the next change to the pool.
    std::string ValidateNeighbourIndex() const;

    // While Step applies warps to a particle: its slot in the pool, Particles()[ProcessingSlot()].
    // -1 at any other time.
    std::int32_t ProcessingSlot() const { return processingSlot; }

  protected:
    // Throws std::invalid_argument for a negative capacity, and propagates std::bad_alloc (or
    // std::length_error) when the pool does not fit in memory.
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

  private:
    // How many force warps at the head of the list Step may apply to all particles at once.
    std::int32_t ForcePassWarps() const;
    // Both Draws: Target is Surface or PixelBuffer.
    template <class Target>
    void DrawOnto(Target& target) const;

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

    // The index of this emitter's particles by position, for particle-to-particle warps: null
    // unless this emitter is stepping with NeighbourSearch::Indexed.
    detail::NeighbourIndex* ActiveNeighbourIndex();

    friend class SpotEmitter;        // appends to the pool
    friend class SW_ParticleForces;  // asks the active index
};

}  // namespace nimbrel
