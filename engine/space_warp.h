#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include <nimbrel/engine/particle.h>
#include <nimbrel/engine/vector2.h>
#include <nimbrel/engine/warp_result.h>

namespace nimbrel {

// Which group of an emitter's warp list a warp joins (Emitter::AddWarp): force warps run once
// per particle and step, collision warps in the step's repeated collision passes after them.
enum class WarpKind : std::uint8_t {
    Force,
    Collision,
};

// The interface of every warp: one effect applied to one particle at a time. Warps are owned by
// whoever builds the scene (an EffectScene holds each by std::unique_ptr<SpaceWarp>) and must
// outlive every emitter they are registered with; the destructor is virtual, so a warp may be
// destroyed through this base. docs/architecture.md tells how the step uses the contract and the
// reach below.
//
// What Apply may do, the contract every warp of the engine keeps and a new one must keep:
// - change the velocity of the particle it is given, and nothing else of it: the position and
//   the age belong to the step, which moves the particle by its velocity after the warps;
// - end that particle only by returning WarpResult::Retire (a force warp), which the step acts
//   on through RemoveParticle;
// - read other particles, never change them (SW_ParticleForces reads its emitter's pool as it
//   stands partway through the step);
// - change its own state and the objects it drives: SW_ParticleForces advances its phase and
//   leaves its attractor on the last source it visited; what moves is the attractor, never a
//   particle.
class SpaceWarp {
  public:
    static constexpr std::size_t kNameCapacity = 64;  // bytes, NUL included

    SpaceWarp(const SpaceWarp&) = delete;
    SpaceWarp& operator=(const SpaceWarp&) = delete;
    virtual ~SpaceWarp() = default;

    virtual WarpResult Apply(Particle& particle) = 0;

    // The label given at construction, cut to 63 characters.
    const char* Name() const { return name; }
    // Given at construction: collision warps run in the step's repeated collision passes, force
    // warps once per step.
    WarpKind Kind() const { return kind; }
    bool IsCollisionWarp() const { return kind == WarpKind::Collision; }

    // A box that a path from `from` to `to` misses when both ends lie left of it (x < left),
    // both at or right of it (x >= right), both above it (y < top) or both at or below it
    // (y >= bottom). A comparison with NaN is false: a NaN bound has no side.
    struct MissBox {
        float left;
        float top;
        float right;
        float bottom;

        bool Misses(Vector2 from, Vector2 to) const {
            return (from.x < left && to.x < left) || (from.x >= right && to.x >= right) ||
                   (from.y < top && to.y < top) || (from.y >= bottom && to.y >= bottom);
        }
    };

    // A collision warp's promise about a particle's path for this step, from its position to
    // position + velocity (each coordinate a float sum): when the path misses the warp's miss
    // box, Apply returns NoContact and changes nothing, so the step need not call it. The box
    // changes only with the warp's own settings (through its setters, between steps). Without a
    // promise, nothing misses.
    bool PathMisses(Vector2 from, Vector2 to) const { return miss.Misses(from, to); }
    const MissBox& PromisedMissBox() const { return miss; }

    // What Apply touches besides the particle it is given, as a warp class declares it, so that
    // the step may reorder work where no result can tell. Every reach but Anything promises that
    // Apply draws no random number; all but Anything and PositionRetires that it never returns
    // Retire.
    enum class Reach : std::uint8_t {
        Anything,     // the default: whatever the contract above allows
        OwnParticle,  // only that particle's velocity, from it and the warp's own settings
        // Changes nothing, not even its own state; retires its particle or not from that
        // particle's position and the warp's own settings alone.
        PositionRetires,
        // Also reads other particles' positions (never their velocities or ages) and changes its
        // own state and the warp it drives (DrivenWarp).
        OtherPositions,
    };
    Reach GetReach() const { return reach; }
    // The warp whose settings Apply changes, or null.
    virtual const SpaceWarp* DrivenWarp() const { return nullptr; }
    // Apply on particles[0] to particles[count - 1] in turn, results ignored. A warp of reach
    // OwnParticle does it in one loop of its own: the step applies the force warps of that reach
    // at the head of its list this way (and asks those of reach PositionRetires there first).
    virtual void ApplyToEach(Particle* particles, std::int32_t count);

  protected:
    // A null name is taken as empty.
    SpaceWarp(const char* name, WarpKind kind);

    // Makes the promise of PathMisses for this box; NaN bounds promise nothing on their side.
    void PromiseMisses(float left, float top, float right, float bottom) {
        miss = {left, top, right, bottom};
    }
    // Takes the promise back: nothing misses.
    void PromiseNothing() { miss = {kNoBound, kNoBound, kNoBound, kNoBound}; }
    // For final classes only: a subclass could override Apply and break the promise.
    void DeclareReach(Reach declared) { reach = declared; }

  private:
    char name[kNameCapacity];
    WarpKind kind;
    MissBox miss{kNoBound, kNoBound, kNoBound, kNoBound};
    Reach reach = Reach::Anything;

    static constexpr float kNoBound = std::numeric_limits<float>::quiet_NaN();
};

}  // namespace nimbrel
